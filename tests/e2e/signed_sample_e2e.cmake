# cmake -DTARVPACK= -DOPENSSL= -DOSSLSIGNCODE= -DSAMPLE= -DSTUB= -DWORK_DIR= -P signed_sample_e2e.cmake
# (see CMakeLists.txt beside this file)
#
# The signed sample's first half, on this machine: a throw-away signer (a self-signed RSA 2048
# certificate in a PKCS#12 file, its password in a file), the sample product packed into volumes
# behind the release setup.exe and signed by tarvpack build --sign, as an author does it on Linux,
# then the signature checked by osslsigncode and the set by tarvpack verify. The Windows half
# (signed_sample_e2e_test.cpp) installs what this leaves in WORK_DIR/out. Without osslsigncode or
# openssl it leaves WORK_DIR/skipped.txt saying which is missing, and the Windows half skips.
foreach(var TARVPACK SAMPLE STUB WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "signed_sample_e2e.cmake needs -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/out")
foreach(tool openssl osslsigncode)
  string(TOUPPER ${tool} var)
  if("${${var}}" STREQUAL "" OR "${${var}}" MATCHES "NOTFOUND$")
    file(WRITE "${WORK_DIR}/skipped.txt" "${tool} is not installed here (scripts/bootstrap installs it)")
    message("skipped: ${tool} is not installed here")
    return()
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${output}\n${errors}")
  endif()
  message("${output}${errors}")
endfunction()

set(out "${WORK_DIR}/out")
file(WRITE "${WORK_DIR}/password.txt" "sample signer's password\n")
run(${OPENSSL} req -x509 -newkey rsa:2048 -nodes -keyout "${WORK_DIR}/key.pem" -out "${WORK_DIR}/cert.pem"
    -days 2 -subj "/CN=Tarv sample signer")
run(${OPENSSL} pkcs12 -export -inkey "${WORK_DIR}/key.pem" -in "${WORK_DIR}/cert.pem" -out "${WORK_DIR}/signer.p12"
    -passout "file:${WORK_DIR}/password.txt")
# Volumes of the stub's size and 40 KB more: the sample then needs two, and its setup file holds
# what start-up reads (volume 2 is first met during the installation) however the stub grows.
file(SIZE "${STUB}" stub_size)
math(EXPR volume_size "${stub_size} + 40000")
run(${TARVPACK} build "${SAMPLE}" -o "${out}/SampleNotesSetup.exe" --stub "${STUB}" --volume-size ${volume_size} --quiet
    --sign --pkcs12 "${WORK_DIR}/signer.p12" --password-file "${WORK_DIR}/password.txt"
    --description "Sample Notes 1.0")
if(NOT EXISTS "${out}/Setup2.Cab")
  message(FATAL_ERROR "the sample was packed without volumes")
endif()
run(${OSSLSIGNCODE} verify -CAfile "${WORK_DIR}/cert.pem" -in "${out}/SampleNotesSetup.exe")
run(${TARVPACK} verify "${out}/SampleNotesSetup.exe")
