# cmake -DBUILD_DIR= -DWORK_DIR= -DSAMPLE= -DWINE_RUN= -DWINE_ARCH= -P kit_test.cmake
# (see CMakeLists.txt beside this file)
set(prefix "${WORK_DIR}/作者工具包")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/out")

# A Linux path as the Windows program sees it.
function(windows_path out path)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

function(run_tarvpack out)
  execute_process(COMMAND ${WINE_RUN} --arch ${WINE_ARCH} "${prefix}/bin/tarvpack.exe" ${ARGN}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tarvpack.exe ${ARGN} failed (${status}):\n${output}\n${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}\n${errors}")
endif()
foreach(file bin/tarvpack.exe share/tarvinstall/setup.exe share/tarvinstall/Tarv-UnInstall.exe
             share/tarvinstall/default.lng share/doc/tarvinstall/README.md share/doc/tarvinstall/tarvpack.md)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the kit has no ${file}")
  endif()
endforeach()

windows_path(sample "${SAMPLE}")
windows_path(setup "${WORK_DIR}/out/SampleNotesSetup.exe")
windows_path(kit_stub "${prefix}/share/tarvinstall/setup.exe")
run_tarvpack(output build "${sample}" -o "${setup}" --quiet)
message("${output}")
string(FIND "${output}" "stub ${kit_stub}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "build did not take the kit's stub ${kit_stub}")
endif()

# The setup file starts with the kit's stub, byte for byte, and carries the kit's uninstaller.
file(SIZE "${prefix}/share/tarvinstall/setup.exe" stub_size)
file(READ "${prefix}/share/tarvinstall/setup.exe" stub HEX)
file(READ "${WORK_DIR}/out/SampleNotesSetup.exe" head LIMIT ${stub_size} HEX)
if(NOT stub STREQUAL head)
  message(FATAL_ERROR "the setup file does not start with the kit's setup.exe")
endif()
run_tarvpack(output verify "${setup}")
message("${output}")
run_tarvpack(output list "${setup}")
string(FIND "${output}" "Tarv-UnInstall.exe" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the kit's uninstaller was not packed:\n${output}")
endif()
