# Makes the Wine prefix named by WINEPREFIX when it is not there yet, then starts a wineserver that
# stays for the test programs that follow (windows.wine_stop ends it).
#   cmake -DWINE=wine -DWINESERVER=wineserver -P cmake/WinePrefix.cmake
set(log "$ENV{WINEPREFIX}.log")
if(NOT EXISTS "$ENV{WINEPREFIX}/system.reg")
  # Into a file: the services wineboot leaves running hold on to its output, and a pipe would wait
  # for them. The registry is written once the wineserver ends.
  execute_process(COMMAND ${WINE} wineboot --init OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE rc)
  execute_process(COMMAND ${WINESERVER} --wait)
  if(NOT rc EQUAL 0 OR NOT EXISTS "$ENV{WINEPREFIX}/system.reg")
    file(READ ${log} output)
    message(FATAL_ERROR "wineboot could not make the prefix $ENV{WINEPREFIX} (exit status ${rc}):\n${output}")
  endif()
endif()
# A server left from an earlier run (or started by hand) goes first: only one serves a prefix.
execute_process(COMMAND ${WINESERVER} --kill OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${WINESERVER} --wait OUTPUT_QUIET ERROR_QUIET)
# Windows are made on the X server when there is one, else by Wine's driver that shows nothing.
# The driver is read when the session starts, so the session that set it is ended first.
if("$ENV{DISPLAY}" STREQUAL "")
  set(driver null)
else()
  set(driver x11)
endif()
execute_process(COMMAND ${WINE} reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /t REG_SZ /d ${driver} /f
                OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE rc)
execute_process(COMMAND ${WINESERVER} --wait OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not choose Wine's graphics driver (exit status ${rc}); see ${log}")
endif()
# Its output into a file too: as a daemon it would hold the test runner's pipe open.
execute_process(COMMAND ${WINESERVER} --persistent OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wineserver did not start (exit status ${rc})")
endif()
# The session's own processes (services and the like) start with the first program and stay as
# long as the server: started here, they hold the log rather than the first test's output.
execute_process(COMMAND ${WINE} wineboot OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the Wine session did not start (exit status ${rc}); see ${log}")
endif()
