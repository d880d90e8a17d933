# cmake -DTARVPACK=<packer> -DOUTPUT=<file> -DDATA_DIR=<share/tarvinstall> -P man_page.cmake
#
# Writes the tarvpack(1) manual page from the packer's own --help and --version: the usage lines
# become the synopsis, the help text the description (kept as it is laid out, since its columns
# carry meaning), and a FILES section says where the kit keeps the stub and the language file.
foreach(var TARVPACK OUTPUT DATA_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${TARVPACK} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARVPACK} --help failed: ${status}")
endif()
execute_process(COMMAND ${TARVPACK} --version OUTPUT_VARIABLE version RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARVPACK} --version failed: ${status}")
endif()
# "tarvpack 5.0.1 (...)": the number for the page's header.
string(REGEX MATCH "[0-9]+\\.[0-9]+(\\.[0-9]+)?" number "${version}")

# Text as troff reads it: backslashes doubled into \e, a dot or quote that starts a line
# protected, hyphens as minus signs (option names must stay copyable).
function(troff_escape out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  # (CMake's ^ also matches where a previous match ended, so no regular expression here.)
  set(text "\n${text}")
  string(REPLACE "\n." "\n\\&." text "${text}")
  string(REPLACE "\n'" "\n\\&'" text "${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# --help is the help text, a blank line, then the usage lines.
string(FIND "${help}" "usage:\n" at)
if(at LESS 0)
  message(FATAL_ERROR "${TARVPACK} --help has no usage lines")
endif()
string(SUBSTRING "${help}" 0 ${at} description)
string(SUBSTRING "${help}" ${at} -1 usage)
string(REGEX REPLACE "^usage:\n" "" usage "${usage}")
set(usage "\n${usage}")
string(REPLACE "\n  " "\n" usage "${usage}")
string(STRIP "${description}" description)
string(STRIP "${usage}" usage)
# The first line says what the program is; the rest describes the commands.
string(FIND "${description}" "\n" eol)
string(SUBSTRING "${description}" 0 ${eol} summary)
string(SUBSTRING "${description}" ${eol} -1 commands)
string(STRIP "${commands}" commands)
string(REGEX REPLACE "\\.$" "" summary "${summary}")
string(SUBSTRING "${summary}" 0 1 first)
string(SUBSTRING "${summary}" 1 -1 rest)
string(TOLOWER "${first}" first)
set(summary "${first}${rest}")

troff_escape(summary "${summary}")
troff_escape(usage "${usage}")
troff_escape(commands "${commands}")
troff_escape(version "${version}")
troff_escape(data "/usr/${DATA_DIR}")

file(WRITE ${OUTPUT} ".TH TARVPACK 1 \"\" \"tarvpack ${number}\" \"TarvInstall\"
.SH NAME
tarvpack \\- ${summary}
.SH SYNOPSIS
.nf
${usage}
.fi
.SH DESCRIPTION
.nf
${commands}
.fi
.SH FILES
.TP
.I ../share/tarvinstall/setup.exe
The stub that
.B build
packs behind when there is no
.BR \\-\\-stub ,
looked for from the folder that holds
.B tarvpack
(${data}/setup.exe when installed in /usr/bin).
.B Tarv\\-UnInstall.exe
beside it is packed as the uninstaller.
.TP
.I ../share/tarvinstall/default.lng
The default language file (English, Simplified and Traditional Chinese).
.SH VERSION
${version}
.SH SEE ALSO
The description format and the commands in detail: tarvpack.md in the kit's documents
(/usr/share/doc/tarvinstall).
")

# Manual pages are installed compressed.
if(DEFINED GZIP_OUTPUT)
  file(ARCHIVE_CREATE OUTPUT ${GZIP_OUTPUT} PATHS ${OUTPUT} FORMAT raw COMPRESSION GZip
       COMPRESSION_LEVEL 9)
endif()
