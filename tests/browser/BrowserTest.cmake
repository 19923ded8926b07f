# The settings page end to end in headless Chromium, driven by Debian's Python and Selenium. Only
# the plain native build runs it: the browser gains nothing from the sanitizers, and qemu cannot run it.
if(NOT SENSOR_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME serve_browser
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/browser/serve_page_test.py
                   --sensorctl $<TARGET_FILE:sensorctl> --root ${CMAKE_BINARY_DIR}/testroot/serve_browser
                   --screenshot ${CMAKE_BINARY_DIR}/serve_page.png)
  set_tests_properties(serve_browser PROPERTIES TIMEOUT 300)
endif()
