/* A folder listing in the least work the system allows: readdir + fstatat on
 * an O_DIRECTORY descriptor, the JSON array of {"isDir","fileSize","uri",
 * "modifyTimeMs"} in two growing buffers (folders, then the rest).
 * Usage: list_anchor FOLDER URI_PREFIX OUT. Prints "ms maxrss_kb". */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

/* Lists one folder as JSON and times it from opening the folder to the joined text in memory;
   writing OUT comes after the clock stops. main reads the entries once and appends each to one of
   two Bufs, through put for raw bytes and putEscaped for names. Folders and other entries thus
   come out grouped without sorting. A zeroed Buf is a valid empty one. */
typedef struct { char* p; size_t n, cap; } Buf;

static void put(Buf* b, const char* s, size_t n)
{
    /* Keeps memcpy away from the null pointer of a buffer that was never filled. */
    if (!n) return;
    if (b->n + n > b->cap) {
        b->cap = (b->cap + n) * 2;
        b->p = realloc(b->p, b->cap);
    }
    memcpy(b->p + b->n, s, n);
    b->n += n;
}

static void putEscaped(Buf* b, const char* s)
{
    static const char* shortForm = "\b\f\n\r\t";
    static const char* letters = "bfnrt";
    const char* plain = s;
    char esc[8];
    for (; *s; ++s) {
        unsigned char c = (unsigned char)*s;
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        put(b, plain, (size_t)(s - plain));
        plain = s + 1;
        const char* at = c ? strchr(shortForm, c) : NULL;
        if (c == '"' || c == '\\') snprintf(esc, sizeof esc, "\\%c", c);
        else if (at) snprintf(esc, sizeof esc, "\\%c", letters[at - shortForm]);
        else snprintf(esc, sizeof esc, "\\u%04x", c);
        put(b, esc, strlen(esc));
    }
    put(b, plain, (size_t)(s - plain));
}

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? NULL : fdopendir(fd);
    if (!dir) return 1;
    Buf dirs = { 0 }, files = { 0 };
    char head[96], tail[64];
    struct dirent* e;
    struct stat st;
    while ((e = readdir(dir))) {
        /* fstatat with flag 0 follows symbolic links, so a link to a folder counts as a folder and
           a dangling one is skipped. */
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..") || fstatat(fd, e->d_name, &st, 0)) continue;
        int isDir = S_ISDIR(st.st_mode);
        Buf* b = isDir ? &dirs : &files;
        long long size = isDir ? 0 : (long long)st.st_size;
        long long ms = isDir ? 0 : (long long)st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
        /* snprintf fills head before put runs, and its return value is the length to append. */
        put(b, head, (size_t)snprintf(head, sizeof head, "%s{\"isDir\":%s,\"fileSize\":%lld,\"uri\":\"",
                                      b->n ? "," : "", isDir ? "true" : "false", size));
        putEscaped(b, argv[2]);
        putEscaped(b, e->d_name);
        put(b, tail, (size_t)snprintf(tail, sizeof tail, "\",\"modifyTimeMs\":%lld}", ms));
    }
    closedir(dir);
    Buf out = { 0 };
    put(&out, "[", 1);
    put(&out, dirs.p, dirs.n);
    if (dirs.n && files.n) put(&out, ",", 1);
    put(&out, files.p, files.n);
    put(&out, "]", 1);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    FILE* f = fopen(argv[3], "wb");
    fwrite(out.p, 1, out.n, f);
    fclose(f);
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    printf("%.1f %ld\n", (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6, ru.ru_maxrss);
    return 0;
}
