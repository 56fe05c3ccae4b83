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
      set(command xvfb-run -a -s "-screen 0 1024x768x24" ${command})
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
endif()
