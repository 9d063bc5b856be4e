# Fails when a source file includes a header of a higher layer (or of a
# sibling on the same layer). Run by CTest as "layering".
# The registry service sits beside the peers: it may use the node's server
# pieces but nothing of peers, files or the interface. The desktop's feature
# folders stand on its kit and under its shell, and never on each other.
set(DESKTOP_FEATURES ui/desktop/devices ui/desktop/explorer ui/desktop/transfers ui/desktop/clipboard ui/desktop/settings)
string(JOIN " " desktop_features ${DESKTOP_FEATURES})
set(LAYERS platform core "http/server http/client" server "peers tools/registry" "files clipboard vendor" "web cli ui/explorer"
    ui/desktop/kit "${desktop_features}" ui/desktop/shell app host)
set(FOLDERS platform core http/server http/client server peers tools/registry files clipboard vendor web cli ui/explorer
    ui/desktop/kit ${DESKTOP_FEATURES} ui/desktop/shell app host)
set(rank 0)
foreach(layer IN LISTS LAYERS)
    string(REPLACE " " ";" folders "${layer}")
    foreach(folder IN LISTS folders)
        set(RANK_${folder} ${rank})
    endforeach()
    math(EXPR rank "${rank} + 1")
endforeach()

set(failures "")
foreach(folder IN LISTS FOLDERS)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^#include \"[^\"]+\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
            set(target "")
            foreach(candidate IN LISTS FOLDERS)
                if(header MATCHES "^${candidate}/")
                    set(target ${candidate})
                    break()
                endif()
            endforeach()
            if(target STREQUAL "" OR target STREQUAL folder)
                continue()
            endif()
            # The host meets the application only through its entry header.
            if(folder STREQUAL "host" AND target STREQUAL "app" AND NOT header STREQUAL "app/entry.h")
                list(APPEND failures "${source}: ${header}")
                continue()
            endif()
            if(NOT RANK_${target} LESS RANK_${folder})
                list(APPEND failures "${source}: ${header}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "upward includes:\n  ${text}")
endif()
message(STATUS "layering ok")
