# sensorctl onvif over HTTP, end to end. The hostile-request table runs in every native build (the
# sanitizers watch the server while 20 clients send it bad requests at once); the three outside
# clients run in the plain build only, like the browser test. qemu cannot run either.
if(NOT CMAKE_CROSSCOMPILING)
  set(ONVIF_E2E ${CMAKE_CURRENT_SOURCE_DIR}/onvif_clients)
  add_test(NAME onvif_hostile
           COMMAND /usr/bin/python3 ${ONVIF_E2E}/hostile_test.py --sensorctl $<TARGET_FILE:sensorctl>
                   --root ${CMAKE_BINARY_DIR}/testroot/onvif_hostile)
  set_tests_properties(onvif_hostile PROPERTIES TIMEOUT 600 LABELS threads)
  if(NOT SENSOR_SANITIZE)
    # node_modules comes from make onvif-clients (tools/install-onvif-clients.sh), run by make test.
    foreach(client node zeep util)
      add_test(NAME onvif_client_${client}
               COMMAND /usr/bin/python3 ${ONVIF_E2E}/onvif_client_test.py --client ${client}
                       --sensorctl $<TARGET_FILE:sensorctl> --root ${CMAKE_BINARY_DIR}/testroot/onvif_client_${client}
                       --node-modules ${CMAKE_BINARY_DIR}/onvif-clients/node_modules)
      set_tests_properties(onvif_client_${client} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
    endforeach()
  endif()
endif()
