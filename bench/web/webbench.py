#!/usr/bin/env python3
"""The browser page against its anchors, in one run, RUNS times each, medians:

 1. bytes a first and a second visit of the page transfer (the browser's own
    count of encoded bytes, headers included);
 2. time from opening the page to the first rows of a folder of ENTRIES
    entries, in headless Chromium;
 3. download of a SIZE_MIB file through the browser's download manager,
    against the program's own client (`quaymover --download` from a second
    node) on the same node, as a ratio;
 4. upload of the same file through the page, against `quaymover --upload`.

Needs a build (BUILD_DIR, default build/) and chromium, chromium-driver and
python3-selenium (scripts/install-deps.sh). Files go to /dev/shm by default.
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / 'tests' / 'web'))
import browser_test as bt  # noqa: E402  (the end-to-end test's node and browser helpers)
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

RUNS = int(os.environ.get('RUNS', '3'))
SIZE_MIB = int(os.environ.get('SIZE_MIB', '1024'))
ENTRIES = int(os.environ.get('ENTRIES', '100000'))
BUILD = pathlib.Path(os.environ.get('BUILD_DIR', ROOT / 'build'))
OUT = pathlib.Path(os.environ.get('OUT_DIR', '/dev/shm'))
CLIENT_ADDRESS = '127.0.0.84'


def visit_bytes(driver):
    total = 0
    for entry in driver.get_log('performance'):
        message = bt.json.loads(entry['message'])['message']
        if message['method'] == 'Network.loadingFinished':
            total += message['params'].get('encodedDataLength', 0)
    return total


def sign_in(page, url):
    page.driver.get(url)
    page.el('#password').send_keys(bt.PASSWORD, Keys.ENTER)


def timed(action):
    start = time.monotonic()
    action()
    return time.monotonic() - start


def client(program, data, *arguments):
    """The program's own client: a second headless node that connects and
    transfers, then is ended."""
    process = subprocess.Popen(
        [program, '--headless', '--data-dir', str(data), '--interfaces', f'lo={CLIENT_ADDRESS}',
         '--connect', f'{bt.ADDRESS}:51016={bt.PASSWORD}', *arguments],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        for line in process.stdout:
            if ': done' in line or ': failed' in line:
                assert ': done' in line, line
                return
    finally:
        process.terminate()
        process.wait(10)


def main():
    program = str(BUILD / 'quaymover')
    results = {}
    with tempfile.TemporaryDirectory(prefix='wharfline-webbench-', dir=OUT) as temp:
        temp = pathlib.Path(temp)
        data, downloads, other = temp / 'data', temp / 'downloads', temp / 'client'
        space = data / 'file'
        many = space / 'many'
        for folder in (many, downloads, other / 'file'):
            folder.mkdir(parents=True)
        for i in range(ENTRIES):
            (many / f'entry-{i:06d}.txt').touch()
        bt.write_random(space / 'big.bin', SIZE_MIB, 3)
        node = bt.Node(program, data)
        try:
            driver = bt.browser(1280, 800, 'en-US', False, downloads)
            page = bt.Page(driver, None, 'bench')
            try:
                first, second, listing, download, upload = [], [], [], [], []
                for _ in range(RUNS):
                    driver.execute_cdp_cmd('Network.enable', {})
                    driver.execute_cdp_cmd('Network.clearBrowserCache', {})
                    driver.get_log('performance')
                    sign_in(page, node.url)
                    page.wait_names(lambda names: 'big.bin' in names, 'first visit')
                    first.append(visit_bytes(driver))
                    driver.refresh()
                    page.wait_names(lambda names: 'big.bin' in names, 'second visit')
                    second.append(visit_bytes(driver))

                    def open_many():
                        page.click_row('many')
                        page.wait_names(lambda names: 'entry-000000.txt' in names, 'the large folder')
                    listing.append(timed(open_many))
                    driver.find_elements(By.CSS_SELECTOR, '#pathbar button')[0].click()
                    page.wait_names(lambda names: 'big.bin' in names, 'back')

                    target = downloads / 'big.bin'
                    target.unlink(missing_ok=True)

                    def browser_download():
                        page.click_row('big.bin')
                        page.click('#download')
                        bt.wait_file(target, SIZE_MIB << 20, 600)
                    download.append(timed(browser_download))
                    own = other / 'file' / 'big.bin'
                    own.unlink(missing_ok=True)
                    download.append(timed(lambda: client(program, other, '--download', 'sddefault:/big.bin')))

                    uploaded = space / 'sent.bin'
                    uploaded.unlink(missing_ok=True)
                    shutil.copy(space / 'big.bin', temp / 'sent.bin')

                    def browser_upload():
                        driver.find_element(By.CSS_SELECTOR, '#file-input').send_keys(str(temp / 'sent.bin'))
                        bt.WebDriverWait(driver, 600).until(lambda _: page.uploads_done())
                    upload.append(timed(browser_upload))
                    uploaded.unlink()
                    upload.append(timed(lambda: client(
                        program, other, '--upload', f'{temp / "sent.bin"}=sddefault:', '--replace')))
                results = {
                    'first visit (bytes)': statistics.median(first),
                    'second visit (bytes)': statistics.median(second),
                    f'first rows of {ENTRIES} entries (s)': statistics.median(listing),
                }
                mib = SIZE_MIB
                browser_down = statistics.median(download[0::2])
                own_down = statistics.median(download[1::2])
                browser_up = statistics.median(upload[0::2])
                own_up = statistics.median(upload[1::2])
                results[f'download {mib} MiB, browser (MB/s)'] = mib * 1.048576 / browser_down
                results[f'download {mib} MiB, own client (MB/s)'] = mib * 1.048576 / own_down
                results['download ratio browser / own client'] = own_down / browser_down
                results[f'upload {mib} MiB, browser (MB/s)'] = mib * 1.048576 / browser_up
                results[f'upload {mib} MiB, own client (MB/s)'] = mib * 1.048576 / own_up
                results['upload ratio browser / own client'] = own_up / browser_up
            finally:
                driver.quit()
        finally:
            node.stop()
    for name, value in results.items():
        print(f'{name}: {value:.2f}' if isinstance(value, float) else f'{name}: {value}')


if __name__ == '__main__':
    main()
