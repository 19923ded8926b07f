#!/usr/bin/python3
"""The settings page of sensorctl serve in headless Chromium, as a person uses it.

Starts sensorctl serve on a fresh device root and a free loopback port, drives the page through
Selenium and checks what reached the simulated ISP (the API's traffic log) and what the scheme
files hold. Run with Debian's own /usr/bin/python3, which sees Debian's python3-selenium; as root
Chromium needs --no-sandbox.

Usage: serve_page_test.py --sensorctl BUILD/sensorctl --root DIR [--screenshot FILE.png]
"""
import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions
from selenium.webdriver.support.ui import Select, WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import scheme_file  # noqa: E402  (tests/support, beside the C++ helpers)
from sensor_keys import (KEY_BRIGHTNESS, KEY_GAMMA, KEY_SCHEME_END_HOUR,  # noqa: E402
                         KEY_SCHEME_START_HOUR, KEY_WDR_MODE)

START_LIMIT = 60  # seconds for serve to print its address
WAIT_LIMIT = 15   # seconds for the page to show an outcome
DETAIL_8MP = "(sensor=VS8M05)(lensId=3)(isInfrared=1)(max_scheme=4)"


class Serve:
    """sensorctl serve on its own root; stopped with SIGTERM, killed if it does not stop."""

    def __init__(self, sensorctl, root):
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)  # an empty folder becomes a copy of the sample device
        self.root = root
        self.errors = open(root + ".err", "w")
        self.process = subprocess.Popen(
            [sensorctl, "--root", root, "--speed", "0.01", "--time", "12:00", "serve", "--port", "0"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.errors)
        self.url = self._read_url()
        # Keep reading so the server never blocks on a full pipe.
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def _read_url(self):
        marker = b"http://127.0.0.1:"
        seen = b""
        deadline = time.monotonic() + START_LIMIT
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if not ready:
                continue
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                break
            seen += chunk
            at = seen.find(marker)
            if at >= 0 and b"/" in seen[at + len(marker):]:
                port = int(seen[at + len(marker):].split(b"/")[0])
                return "http://127.0.0.1:%d" % port
        raise AssertionError("serve printed no address:\n" + seen.decode(errors="replace"))

    def stop(self):
        self.process.terminate()
        try:
            status = self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            status = -1
        self.errors.close()
        return status

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=30) as reply:
            return json.load(reply)

    def post(self, path, body, token):
        request = urllib.request.Request(self.url + path, data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json", "X-Sensorctl-Token": token})
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.load(reply)

    def calls(self):
        return self.get("/api/traffic?limit=0")["total"]

    def sets_since(self, mark):
        """(ISP channel, command, value) of every SET since call number mark, oldest first."""
        calls = self.get("/api/traffic?since=%d" % mark)["isp"]
        return [(c["channel"], c["cmd"], c["value"]) for c in reversed(calls) if c["option"] == "SET"]

    def style_control(self, key):
        for tab in self.get("/api/style")["tabs"]:
            for control in tab["controls"]:
                if control["id"] == key:
                    return control
        return None

    def file_value(self, scheme, key):
        return scheme_file.value(self.root, key, scheme)


def expect(condition, what):
    if not condition:
        raise AssertionError(what)
    print("ok   " + what)


class Page:
    def __init__(self, driver, serve):
        self.driver = driver
        self.serve = serve

    def wait(self, condition, what):
        try:
            # The page redraws after every answer, so an element found a moment ago may be gone.
            return WebDriverWait(self.driver, WAIT_LIMIT, poll_frequency=0.1,
                                 ignored_exceptions=(NoSuchElementException, StaleElementReferenceException)
                                 ).until(lambda d: condition())
        except TimeoutException:
            raise AssertionError("timed out waiting: " + what)

    def settle(self):
        """Waits until the page has no request in flight, so it is not about to redraw."""
        self.wait(lambda: self.driver.execute_script("return document.body.dataset.busy") in ("0", None),
                  "the page to finish its requests")

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def finds(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def open_tab(self, key):
        self.settle()
        self.find('nav [data-tab="%s"]' % key).click()
        self.wait(lambda: self.find('nav [data-tab="%s"]' % key).get_attribute("class").endswith("active"),
                  "tab %s shown" % key)

    def open_panel(self, name):
        self.settle()
        self.find('.panel-tabs [data-panel="%s"]' % name).click()

    def type_into(self, css, text):
        self.settle()
        field = self.find(css)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text)
        field.send_keys(Keys.TAB)

    # Read in one script, so a redraw between two reads cannot leave a stale element.
    def options(self, css):
        return self.driver.execute_script(
            "return [...document.querySelectorAll(arguments[0])].map(o => o.value)", css + " option")

    def token(self):
        return self.driver.execute_script('return document.querySelector(\'meta[name="sensorctl-token"]\').content')

    def message(self, anchor):
        """The outcome said next to the control with that id."""
        return self.driver.execute_script(
            "const e = document.getElementById(arguments[0]); return e ? e.textContent : ''", "msg-" + anchor)

    def unsaved_marked(self, key):
        return self.driver.execute_script(
            "const e = document.querySelector('#controls [data-id=\"' + arguments[0] + '\"]');"
            "return !!e && e.classList.contains('unsaved') && !!e.querySelector('.mark-unsaved')", key)

    def outcome(self, key):
        return self.driver.execute_script(
            "const e = document.getElementById(arguments[0]); return e ? e.textContent : ''", "out-%d" % key)


def check_tabs_and_controls(page, serve):
    style = serve.get("/api/style")
    shown = [b.get_attribute("data-tab") for b in page.finds("nav button.tab")]
    expect(shown == [t["key"] for t in style["tabs"]], "the page shows the dynamic style's tabs in order")
    expect("picture" in shown and "exposure" in shown, "the sample ipc style's tabs are there")
    page.open_tab("picture")
    picture = next(t for t in style["tabs"] if t["key"] == "picture")
    rows = [int(r.get_attribute("data-id")) for r in page.finds("#controls [data-id]")]
    expect(rows == [c["id"] for c in picture["controls"] if c["kind"] != "hidden"],
           "the picture tab shows each control of the style")
    expect(page.find("#ctl-%d" % KEY_BRIGHTNESS).get_attribute("type") == "range", "brightness is a slider")
    expect(page.find("#ctl-%d" % KEY_BRIGHTNESS).get_attribute("max") == "100", "the slider has the style's maximum")
    expect(page.find("#ctl-%d" % KEY_GAMMA).tag_name == "select", "gamma is a combo")


def check_brightness(page, serve):
    mark = serve.calls()
    page.type_into("#ctl-%d-number" % KEY_BRIGHTNESS, "60")
    page.wait(lambda: "applied" in page.outcome(KEY_BRIGHTNESS), "the brightness outcome")
    expect(page.outcome(KEY_BRIGHTNESS) == "applied · ISP SET KEY_BRIGHTNESS = 60",
           "the page shows the outcome and the call: " + page.outcome(KEY_BRIGHTNESS))
    expect(serve.sets_since(mark) == [(1, KEY_BRIGHTNESS, 60)],
           "moving brightness sent one ISP call: SET %d = 60" % KEY_BRIGHTNESS)
    expect(serve.style_control(KEY_BRIGHTNESS)["value"] == 60, "the record reads back 60")
    expect(page.find("#ctl-%d" % KEY_BRIGHTNESS).get_attribute("value") == "60", "the page reads back 60")


def check_combo_follows_the_isp(page, serve):
    page.open_tab("wdr")
    isp = next(c for c in serve.get("/api/ranges")["commands"] if c["cmd"] == KEY_WDR_MODE)
    expect(page.options("#ctl-%d" % KEY_WDR_MODE) == [str(i) for i in isp["items"]],
           "the WDR combo offers the ISP's items")
    page.open_panel("sim")
    page.type_into("#range-items-%d" % KEY_WDR_MODE, "0 2")
    page.type_into("#range-default-%d" % KEY_WDR_MODE, "2")
    page.settle()
    page.find("#range-apply-%d" % KEY_WDR_MODE).click()
    page.open_tab("wdr")
    try:
        page.wait(lambda: page.options("#ctl-%d" % KEY_WDR_MODE) == ["0", "2"], "the WDR combo redrawn")
    except AssertionError:
        pass
    expect(page.options("#ctl-%d" % KEY_WDR_MODE) == ["0", "2"],
           "after the ISP's range changed on the page the combo offers only 0 and 2")


def check_scheme_switch(page, serve):
    # Scheme 0 holds brightness 60 now, scheme 1 the factory 50: that is the only difference.
    page.open_panel("change")
    mark = serve.calls()
    page.settle()
    Select(page.find("#scheme")).select_by_value("1")
    page.wait(lambda: serve.get("/api/state")["scheme"] == 1, "scheme 1 active")
    page.wait(lambda: len(page.finds("#last-sent li")) == 1, "the page lists what the switch sent")
    expect(serve.sets_since(mark) == [(1, KEY_BRIGHTNESS, 50)], "switching to scheme 1 sent only the differing key")


def check_flush(page, serve):
    page.open_tab("picture")
    page.type_into("#ctl-%d-number" % KEY_BRIGHTNESS, "70")
    page.wait(lambda: "applied" in page.outcome(KEY_BRIGHTNESS), "the brightness outcome in scheme 1")
    before = serve.file_value(1, KEY_BRIGHTNESS)
    expect(before == 50, "scheme 1's file holds 50 before the save")
    page.wait(lambda: page.unsaved_marked(KEY_BRIGHTNESS), "brightness marked unsaved")
    expect("unsaved" in page.find("#flush").text, "Save says that something is unsaved: " + page.find("#flush").text)
    page.settle()
    page.find("#flush").click()
    try:
        page.wait(lambda: serve.file_value(1, KEY_BRIGHTNESS) == 70, "scheme 1's file to hold 70")
    except AssertionError:
        pass
    expect(serve.file_value(1, KEY_BRIGHTNESS) == 70, "Save changed the scheme file: brightness 50 -> 70")
    page.wait(lambda: not page.unsaved_marked(KEY_BRIGHTNESS), "the unsaved mark to go")
    expect(page.find("#flush").text == "Save", "after the save nothing is unsaved: " + page.find("#flush").text)
    expect(page.message("flush") == "Save: done", "Save says it is done beside it: " + page.message("flush"))


def check_refused_save(page, serve, shot):
    # A window that ends before it starts: the library refuses the save, and the page says why in
    # words beside Save.
    token = page.token()
    window = [{"key": KEY_SCHEME_START_HOUR, "value": 10}, {"key": KEY_SCHEME_END_HOUR, "value": 8}]
    serve.post("/api/set", {"pairs": window}, token)
    page.settle()
    page.find("#flush").click()
    page.wait(lambda: "not saved" in page.message("flush"), "the refusal beside Save")
    said = page.message("flush")
    expect("time window does not end after it starts" in said and "507" not in said,
           "the refused save is explained beside Save in words: " + said)
    if shot:
        page.driver.save_screenshot(shot)
        print("saved " + shot)
    serve.post("/api/reload", {}, token)


def check_range_typo(page, serve):
    page.open_panel("sim")
    page.type_into("#range-items-%d" % KEY_WDR_MODE, "0 tw0 2")
    page.settle()
    page.find("#range-apply-%d" % KEY_WDR_MODE).click()
    page.wait(lambda: "tw0" in page.message("range-apply-%d" % KEY_WDR_MODE), "the range error beside Apply")
    expect(page.message("range-apply-%d" % KEY_WDR_MODE) == 'items: "tw0" is not a whole number',
           "a bad range edit names the text typed: " + page.message("range-apply-%d" % KEY_WDR_MODE))
    expect(next(c for c in serve.get("/api/ranges")["commands"] if c["cmd"] == KEY_WDR_MODE)["items"] == [0, 2],
           "nothing was sent for the bad edit")


def check_traffic_filter(page, serve):
    page.open_panel("traffic")
    page.settle()
    visible = lambda: page.driver.execute_script(
        "return [...document.querySelectorAll('#traffic tr.page-read')].filter(r => r.offsetParent !== null).length")
    total = len(page.finds("#traffic tr.page-read"))
    expect(total > 0 and visible() == 0, "the page's own reads (%d calls) are hidden by default" % total)
    page.find("#traffic-hide-page").click()
    expect(visible() == total, "unticking the filter shows them")
    page.find("#traffic-hide-page").click()
    expect(visible() == 0, "ticking it hides them again")


def check_diversity(page, serve):
    expect(not page.finds('nav [data-tab="wdr"] .mark'), "the WDR tab is the base style's before")
    # An unsaved value: the restart would drop it, so the page asks and names it.
    page.open_tab("picture")
    page.type_into("#ctl-%d-number" % KEY_BRIGHTNESS, "65")
    page.wait(lambda: page.unsaved_marked(KEY_BRIGHTNESS), "brightness 65 marked unsaved")
    page.open_panel("diversity")
    detail = page.find("#detail")
    detail.send_keys(Keys.CONTROL, "a")
    detail.send_keys(DETAIL_8MP)
    page.settle()
    page.find("#detail-apply").click()
    alert = WebDriverWait(page.driver, WAIT_LIMIT).until(expected_conditions.alert_is_present())
    asked = alert.text
    alert.dismiss()
    expect("drops 1 unsaved value" in asked and "KEY_BRIGHTNESS (now 65, saved 70)" in asked,
           "Apply and restart asks first, naming the unsaved value: " + asked)
    page.wait(lambda: "not restarted" in page.message("detail-apply"), "the kept answer beside Apply")
    expect(serve.get("/api/state")["detail"] != DETAIL_8MP, "cancelled: the controller was not restarted")
    page.settle()
    page.find("#detail-apply").click()
    WebDriverWait(page.driver, WAIT_LIMIT).until(expected_conditions.alert_is_present()).accept()
    page.wait(lambda: page.finds('nav [data-tab="wdr"] .mark-replaced'), "the WDR tab marked replaced")
    expect(serve.get("/api/state")["detail"] == DETAIL_8MP, "the controller runs with the new detail text")
    expect(page.find('nav [data-tab="wdr"] .mark').text == "replaced", "the diversity preview marks a replaced tab")


def screenshot(page, serve, path):
    page.open_tab("exposure")
    page.type_into("#ctl-65-number", "70")
    page.wait(lambda: "applied" in page.outcome(65), "the gain limit outcome")
    page.open_panel("change")
    time.sleep(0.3)
    page.driver.save_screenshot(path)
    print("saved " + path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sensorctl", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    serve = Serve(args.sensorctl, args.root)
    profile = tempfile.mkdtemp(prefix="serve-chromium-")
    driver = None
    try:
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--hide-scrollbars", "--window-size=1440,900", "--user-data-dir=" + profile):
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
        driver.set_page_load_timeout(30)
        driver.get(serve.url + "/")
        page = Page(driver, serve)
        page.wait(lambda: driver.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1",
                  "the page to load")
        check_tabs_and_controls(page, serve)
        check_brightness(page, serve)
        check_combo_follows_the_isp(page, serve)
        check_scheme_switch(page, serve)
        check_flush(page, serve)
        check_refused_save(page, serve, args.screenshot and args.screenshot.replace(".png", "-refused-save.png"))
        check_range_typo(page, serve)
        check_traffic_filter(page, serve)
        check_diversity(page, serve)
        if args.screenshot:
            screenshot(page, serve, args.screenshot)
        # The refused save's 409 is the browser's note of an answer the test asked for.
        errors = [e for e in driver.get_log("browser") if e.get("level") == "SEVERE" and
                  not ("/api/flush" in e.get("message", "") and "409" in e.get("message", ""))]
        expect(not errors, "the browser console has no errors" + ("" if not errors else ": " + str(errors)))
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        status = serve.stop()
    expect(status == 0, "serve stopped cleanly on SIGTERM")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as failure:
        print("FAIL " + str(failure))
        sys.exit(1)
