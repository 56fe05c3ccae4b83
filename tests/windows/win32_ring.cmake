# The win32 ring: the 32-bit product's own test executables, run by script/win32-run in
# the virtual machine of script/vm-run (script/test vm), whose Debian kernel runs 32-bit
# code natively with the real 32-bit wine: every suite and every case, threads included,
# and the windows under a virtual display. (Under qemu-i386 on the host, where threads
# share one GDT and wine's threads crash, they cannot all pass: run them in the guest.)
#
# One process per executable (not per case): each wine start costs about a second in the
# guest. A crash can exit 0 under wine (an exception code of 0), so a run passes only
# when GoogleTest printed its final PASSED line and no FAILED line.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND DRUSEL_WIN32_RING)
  set(_win32_run ${PROJECT_SOURCE_DIR}/script/win32-run)

  # drusel_win32_suite(TARGET [SIM] [DISPLAY])
  function(drusel_win32_suite target)
    cmake_parse_arguments(SUITE "SIM;DISPLAY" "" "" ${ARGN})
    if(NOT TARGET ${target})
      return()
    endif()
    set(command ${_win32_run} $<TARGET_FILE:${target}>)
    if(SUITE_DISPLAY)
      # The driver keeps wine's desktop up while the suite runs (see the script).
      set(command xvfb-run -a -s "-screen 0 1024x768x24"
          bash ${CMAKE_CURRENT_LIST_DIR}/with_wine_desktop.sh ${_win32_run} $<TARGET_FILE:dialog_driver> -- ${command})
    endif()
    add_test(NAME win32_${target} COMMAND ${command})
    set(environment "")
    if(SUITE_SIM)
      set(environment "DRUSEL_WITH_SIM=1")
    endif()
    set_tests_properties(win32_${target} PROPERTIES
      TIMEOUT 600 LABELS "win32" ENVIRONMENT "${environment}"
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  endfunction()

  drusel_win32_suite(device_link_unit_tests)
  drusel_win32_suite(discovery_upload_unit_tests)
  drusel_win32_suite(upload_file_fault_tests)
  drusel_win32_suite(cli_unit_tests)
  drusel_win32_suite(win32_layer_test)
  drusel_win32_suite(sim_bench_remote_test SIM)
  drusel_win32_suite(serial_win32_port_test SIM)
  drusel_win32_suite(ui_windows_test DISPLAY)
  drusel_win32_suite(device_link_wine_tests SIM)
  drusel_win32_suite(discovery_upload_wine_tests SIM)

  # Tests that map COM ports of their own run on a private copy of the prefix.
  set(_private_prefix bash ${CMAKE_CURRENT_LIST_DIR}/with_private_prefix.sh)

  # Contention and vanished ports on COM ports: the wrapper maps a busy COM8 and unmaps COM9.
  if(TARGET contention_wine_tests)
    add_test(NAME win32_contention_wine_tests
      COMMAND ${_private_prefix} contention32 ${PROJECT_BINARY_DIR}/wineprefix -- env DRUSEL_WINDOWS_RUN=${_win32_run}
              bash ${_contention_wrapper} ${PROJECT_SOURCE_DIR} $<TARGET_FILE:contention_wine_tests>)
    set_tests_properties(win32_contention_wine_tests PROPERTIES
      TIMEOUT 600 LABELS "win32"
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
  endif()

  # The fault soak on COM ports against the emulator (a hang-up reads as silence under wine,
  # 6 s each, so 30 updates); it ends with "lost: N".
  if(TARGET soak_updates)
    add_test(NAME win32_soak_30_updates
      COMMAND ${_win32_run} $<TARGET_FILE:soak_updates> --updates 30 --seed 20261209 --silence-percent 2)
    set_tests_properties(win32_soak_30_updates PROPERTIES
      TIMEOUT 900 LABELS "win32" ENVIRONMENT "DRUSEL_WITH_SIM=1"
      PASS_REGULAR_EXPRESSION "(^|\n)lost: 0\r?(\n|$)")
  endif()

  # The dialog end to end: the native runner (the linux preset's dialog_e2e_test, with the
  # emulated units on pseudo-terminals of the guest) drives this build's DruselUpdater.exe
  # and dialog_driver.exe through win32-run, its session on the private prefix; logs and
  # screenshots stay in this build folder.
  set(DRUSEL_DIALOG_RUNNER "${PROJECT_SOURCE_DIR}/build/linux/bin/dialog_e2e_test" CACHE FILEPATH
      "the linux preset's dialog_e2e_test, for the 32-bit dialog's end-to-end run")
  if(TARGET dialog_driver)
    add_test(NAME win32_dialog_e2e COMMAND bash -c [=[
      [[ -x "$1" ]] || { echo "[  SKIPPED ] $1 is not built (the linux preset)"; exit 0; }
      exec "${@:2}" "$1"]=]
      _ ${DRUSEL_DIALOG_RUNNER} ${_private_prefix} dialog32 ${PROJECT_BINARY_DIR}/wineprefix --)
    set_tests_properties(win32_dialog_e2e PROPERTIES
      TIMEOUT 900 LABELS "win32"
      ENVIRONMENT "DRUSEL_DIALOG_WINE_RUN=${_win32_run};DRUSEL_DIALOG_WINDOWS_BIN=${PROJECT_BINARY_DIR}/bin;DRUSEL_DIALOG_WORK_DIR=${PROJECT_BINARY_DIR}/e2e-dialog"
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endif()
