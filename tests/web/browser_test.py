#!/usr/bin/env python3
"""The browser page in headless Chromium against a real node with a password.

Signs in (a wrong password, then the right one), browses into a folder,
downloads a file through the browser's download manager and compares its
SHA-256, uploads three files and a folder and compares them on disk (a name
that exists is kept), makes, renames and deletes a folder, reads and sets the shared text,
at a phone's and a desktop's width; and reads the browser's network log to
check that no request carries the password.

Exit code 77 (a skip for CTest) only when Chromium, its driver or Selenium is
missing. --shots DIR saves a screenshot of every screen (both widths, the
language and colour scheme given by --lang and --dark).
"""
import argparse
import hashlib
import json
import os
import pathlib
import queue
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support import expected_conditions as EC
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print('SKIP: python3-selenium is not installed (scripts/install-deps.sh installs it)')
    sys.exit(SKIP)

PASSWORD = 'Harbour-7731'
# axe-core, test-only: tests/web/get-axe.sh fetches it into build/axe-core.
AXE_PATH = pathlib.Path(os.environ.get('WHARFLINE_AXE', pathlib.Path(__file__).resolve().parents[2] / 'build' / 'axe-core' / 'axe.min.js'))
AXE = AXE_PATH.read_text() if AXE_PATH.is_file() else None
ADDRESS = '127.0.0.83'
DOWNLOAD_MB = 100
UPLOAD_MB = 200
WAIT_S = 60


def sha256(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest()


def write_random(path, megabytes, seed):
    rng = random.Random(seed)
    with open(path, 'wb') as f:
        for _ in range(megabytes):
            f.write(rng.randbytes(1 << 20))


class Node:
    """A headless program on its own loopback address."""

    def __init__(self, program, data_dir):
        self.process = subprocess.Popen(
            [program, '--headless', '--data-dir', str(data_dir), '--interfaces', f'lo={ADDRESS}',
             '--node-password', PASSWORD, '--share-text', 'from the node'],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            self.url = self.wait_for('browser page: ', 30)
        except RuntimeError:
            self.stop()
            raise

    def wait_for(self, prefix, seconds):
        # A thread reads, so a line already buffered is never waited for.
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line) for line in self.process.stdout], daemon=True).start()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line.startswith(prefix):
                return line[len(prefix):].strip()
        raise RuntimeError(f'the node did not print "{prefix}"')

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def browser(width, height, lang, dark, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium')
    for arg in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                f'--window-size={width},{height}', f'--lang={lang}'):
        options.add_argument(arg)
    if dark:
        options.add_argument('--force-dark-mode')
        options.add_argument('--blink-settings=preferredColorScheme=0')
    options.add_experimental_option('prefs', {
        'download.default_directory': str(downloads),
        'download.prompt_for_download': False,
        'profile.default_content_setting_values.automatic_downloads': 1,
        'intl.accept_languages': lang,
    })
    options.set_capability('goog:loggingPrefs', {'performance': 'ALL'})
    service = Service(executable_path=shutil.which('chromedriver'))
    driver = webdriver.Chrome(options=options, service=service)
    driver.set_window_size(width, height)
    return driver


class Page:
    def __init__(self, driver, shots, tag):
        self.driver = driver
        self.wait = WebDriverWait(driver, WAIT_S)
        self.shots = shots
        self.tag = tag
        self.network = []
        self.checked = []

    def el(self, css):
        return self.wait.until(EC.visibility_of_element_located((By.CSS_SELECTOR, css)))

    def click(self, css):
        self.wait.until(EC.element_to_be_clickable((By.CSS_SELECTOR, css))).click()

    def shot(self, name):
        if self.shots:
            self.driver.save_screenshot(str(self.shots / f'{self.tag}-{name}.png'))

    # Rows are reused as the list renders, so they are looked up in one go.
    def row(self, name):
        return self.wait.until(lambda d: d.execute_script(
            "return [...document.querySelectorAll('.row-item')]"
            ".find(r => r.querySelector('.row-name').textContent === arguments[0]) || null", name))

    def click_row(self, name, part='.row-name'):
        """Clicks a row's part, again when the list rendered it anew meanwhile."""
        def attempt(_):
            try:
                self.row(name).find_element(By.CSS_SELECTOR, part).click()
                return True
            except StaleElementReferenceException:
                return False
        self.wait.until(attempt)

    def uploads_done(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#upload-list li button')].every(b => b.textContent === '×')")

    def names(self):
        return self.driver.execute_script(
            "return [...document.querySelectorAll('.row-item .row-name')].map(e => e.textContent)")

    def wait_names(self, check, what):
        try:
            self.wait.until(lambda d: check(self.names()))
        except Exception as error:
            raise AssertionError(f'{what}: the list shows {self.names()}') from error

    def dialog(self, text=None):
        self.el('#dialog[open]')
        if text is not None:
            field = self.el('#dialog-input')
            field.send_keys(Keys.CONTROL, 'a')
            field.send_keys(text)
        self.click('#dialog-ok')
        self.wait.until(EC.invisibility_of_element_located((By.CSS_SELECTOR, '#dialog[open]')))

    def check_accessibility(self, where):
        """No serious or critical finding of axe-core on what the page shows."""
        if not AXE:
            return
        if not self.driver.execute_script('return typeof axe !== "undefined"'):
            self.driver.execute_script(AXE)
        found = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, { resultTypes: ['violations'] }).then(r => done(r.violations"
            ".filter(v => v.impact === 'serious' || v.impact === 'critical')"
            ".map(v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', '))));")
        assert not found, f'accessibility, {where}: {found}'
        self.checked.append(where)

    def collect_network(self):
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'].startswith('Network.'):
                self.network.append(message)


def wait_file(path, size, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if path.exists() and path.stat().st_size == size and not path.with_name(path.name + '.crdownload').exists():
            return
        time.sleep(0.2)
    raise AssertionError(f'{path.name} did not arrive')


def run(page, node_url, space, downloads, work, full, shared):
    d = page.driver
    d.get(node_url.removesuffix('/web/') + '/')
    page.el('#password')
    page.shot('signin')
    page.check_accessibility('sign-in')
    page.el('#password').send_keys('not-the-password', Keys.ENTER)
    page.wait.until(lambda _: page.el('#password-error').text != '')
    assert page.el('#password-error').text in ('Wrong password', '密码错误'), page.el('#password-error').text
    page.shot('signin-wrong')
    field = page.el('#password')
    field.send_keys(Keys.CONTROL, 'a')
    field.send_keys(PASSWORD, Keys.ENTER)
    page.wait_names(lambda names: 'Pictures' in names and 'big.bin' in names, 'after signing in')
    assert d.execute_script('return document.activeElement.id') != 'password'
    page.shot('files')
    page.check_accessibility('files')

    # Into a folder and back through the path bar.
    page.click_row('Pictures')
    page.wait_names(lambda names: 'note.txt' in names, 'inside Pictures')
    crumbs = [e.text for e in d.find_elements(By.CSS_SELECTOR, '#pathbar button')]
    assert crumbs[-1] == 'Pictures', crumbs
    # The node's built-in space reads in the page's language.
    expected_space = '默认存储空间' if page.tag.split('-')[1] == 'zh' else 'Default storage space'
    assert crumbs[0] == expected_space, crumbs
    page.shot('folder')
    d.find_elements(By.CSS_SELECTOR, '#pathbar button')[0].click()
    page.wait_names(lambda names: 'big.bin' in names, 'back at the top')

    # Filter and sort.
    page.el('#filter').send_keys('big')
    page.wait_names(lambda names: names == ['big.bin'], 'filtered')
    page.el('#filter').send_keys(Keys.CONTROL, 'a', Keys.BACKSPACE)
    page.wait_names(lambda names: 'Pictures' in names, 'filter cleared')

    if full:
        # A download through the browser's own download manager.
        page.click_row('big.bin')
        page.click('#download')
        wait_file(downloads / 'big.bin', DOWNLOAD_MB << 20, 60)
        assert sha256(downloads / 'big.bin') == sha256(space / 'big.bin'), 'the download differs'

        # Three uploads; "note.txt" exists, so its upload keeps both.
        files = [work / 'upload.bin', work / 'small.txt', work / 'note.txt']
        d.find_element(By.CSS_SELECTOR, '#file-input').send_keys('\n'.join(str(f) for f in files))
        page.wait.until(lambda _: len(d.find_elements(By.CSS_SELECTOR, '#upload-list li')) == 3)
        page.shot('uploads')
        WebDriverWait(d, 90).until(lambda _: page.uploads_done())
        errors = [e.text for e in d.find_elements(By.CSS_SELECTOR, '#upload-list .info.error')]
        assert not errors, errors
        assert sha256(space / 'upload.bin') == sha256(files[0])
        assert (space / 'small.txt').read_bytes() == files[1].read_bytes()
        assert (space / 'note.txt').read_bytes() == b'kept', 'an upload replaced a file of the same name'
        assert (space / 'note_1.txt').read_bytes() == files[2].read_bytes()
        page.wait_names(lambda names: 'note_1.txt' in names, 'after the uploads')

        # A folder with a folder inside; "Album" exists, so it arrives as "Album_1".
        d.find_element(By.CSS_SELECTOR, '#folder-input').send_keys(str(work / 'Album'))
        page.wait_names(lambda names: 'Album_1' in names, 'after the folder upload')
        WebDriverWait(d, 60).until(lambda _: (space / 'Album_1' / 'inner' / 'b.txt').is_file()
                                   and (space / 'Album_1' / 'a.txt').is_file())
        WebDriverWait(d, 60).until(lambda _: page.uploads_done())
        assert (space / 'Album_1' / 'inner' / 'b.txt').read_text() == 'inner one'
        assert (space / 'Album_1' / 'a.txt').read_text() == 'album one'
        assert sorted(p.name for p in (space / 'Album').iterdir()) == ['old.txt'], 'the old folder changed'

    # A folder: made, renamed, deleted, all with the keyboard.
    page.click('#new-folder')
    page.dialog('Made here')
    page.wait_names(lambda names: 'Made here' in names, 'new folder')
    assert (space / 'Made here').is_dir()
    page.el('#list').send_keys(Keys.ESCAPE)
    page.click_row('Made here', 'img')
    page.click('#rename')
    page.dialog('Renamed')
    page.wait_names(lambda names: 'Renamed' in names and 'Made here' not in names, 'renamed')
    assert (space / 'Renamed').is_dir() and not (space / 'Made here').exists()
    page.el('#list').send_keys(Keys.DELETE)
    assert 'Renamed' in page.el('#dialog-text').text, 'the confirmation names the item'
    page.shot('delete')
    page.check_accessibility('a confirmation')
    page.dialog()
    page.wait_names(lambda names: 'Renamed' not in names, 'deleted')
    assert not (space / 'Renamed').exists()

    # The shared text, read and set; a reload keeps the session, not the password.
    page.click('#tab-clipboard')
    page.wait.until(lambda _: page.el('#share-current').get_attribute('value') == shared)
    page.shot('clipboard')
    page.check_accessibility('shared clipboard')
    text = f'from the browser {page.tag}'
    page.el('#share-new').send_keys(text)
    page.click('#share-set')
    page.wait.until(lambda _: page.el('#share-current').get_attribute('value') == text)
    d.refresh()
    page.click('#tab-clipboard')
    page.wait.until(lambda _: page.el('#share-current').get_attribute('value') == text)
    stored = d.execute_script('return JSON.stringify(sessionStorage) + JSON.stringify(localStorage) + document.cookie')
    assert PASSWORD not in stored, 'the password was stored'
    page.collect_network()
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', required=True)
    parser.add_argument('--shots', type=pathlib.Path)
    parser.add_argument('--lang', default='en-US')
    parser.add_argument('--dark', action='store_true')
    args = parser.parse_args()
    missing = [name for name in ('chromium', 'chromedriver') if not shutil.which(name)]
    if missing:
        print(f'SKIP: {" and ".join(missing)} not installed (scripts/install-deps.sh installs chromium and '
              'chromium-driver)')
        return SKIP
    if args.shots:
        args.shots.mkdir(parents=True, exist_ok=True)

    with tempfile.TemporaryDirectory(prefix='wharfline-web-') as temp:
        temp = pathlib.Path(temp)
        data, downloads, work = temp / 'data', temp / 'downloads', temp / 'work'
        space = data / 'file'
        for folder in (space / 'Pictures', downloads, work):
            folder.mkdir(parents=True)
        write_random(space / 'big.bin', DOWNLOAD_MB, 1)
        (space / 'Pictures' / 'note.txt').write_text('inside')
        (space / 'note.txt').write_bytes(b'kept')
        write_random(work / 'upload.bin', UPLOAD_MB, 2)
        (work / 'small.txt').write_text('small one')
        (work / 'note.txt').write_text('the uploaded note')
        (work / 'Album' / 'inner').mkdir(parents=True)
        (work / 'Album' / 'a.txt').write_text('album one')
        (work / 'Album' / 'inner' / 'b.txt').write_text('inner one')
        (space / 'Album').mkdir()
        (space / 'Album' / 'old.txt').write_text('old')

        node = Node(args.program, data)
        sessions = [('desktop', 1280, 800, True), ('phone', 390, 844, False)]
        shared = 'from the node'
        try:
            for tag, width, height, full in sessions:
                driver = browser(width, height, args.lang, args.dark, downloads)
                page = Page(driver, args.shots, f'{tag}-{args.lang}{"-dark" if args.dark else ""}')
                try:
                    shared = run(page, node.url, space, downloads, work, full, shared)
                except Exception:
                    if args.shots:
                        page.shot('failure')
                    raise
                finally:
                    driver.quit()
                leaked = [m for m in page.network if PASSWORD in json.dumps(m)]
                requests = [m for m in page.network if m['method'] == 'Network.requestWillBeSent']
                assert any('apiAuth' in json.dumps(m) for m in requests), 'the log holds no request body'
                assert not leaked, f'a request carried the password: {leaked[0]}'
                print(f'{tag} {width}x{height}: ok ({len(requests)} requests, none with the password; '
                      f'accessibility checked: {", ".join(page.checked) or "no, axe-core not found at " + str(AXE_PATH)})')
        finally:
            node.stop()
    return 0


if __name__ == '__main__':
    sys.exit(main())
