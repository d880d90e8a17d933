# The install worker against setup files that the test packs itself with the packer library
# (built for Windows too), run with a scripted UI. Included by CMakeLists.txt here.
tarv_add_test(win_install_worker_tests
  SOURCES
    install_worker_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/unit/tarvpack/tarvpack_test_support.cpp
  LIBS tarvwin tarvpacklib tarv_testsupport)
target_include_directories(win_install_worker_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit/tarvpack)
# The L lines run this program, which leaves a marker beside itself.
add_dependencies(win_install_worker_tests exit_code_program)
# The component that a setup registers with Regsvr32.
add_dependencies(win_install_worker_tests tarv_test_component)
set_tests_properties(win_install_worker_tests PROPERTIES
  ENVIRONMENT "LC_ALL=C.UTF-8;TZ=UTC;GTEST_FILTER=-InstallWorkerDisplayTest.*")
# The cases whose program cannot start show a message box: their own X server.
tarv_add_display_test(win_install_worker_tests_display win_install_worker_tests
  ENVIRONMENT LC_ALL=C.UTF-8 TZ=UTC GTEST_FILTER=InstallWorkerDisplayTest.*)
