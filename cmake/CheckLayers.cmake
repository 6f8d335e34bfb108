# Fails when a source file includes a header of a layer above its own.
# Run as: cmake -DROOT=<source tree> -P CheckLayers.cmake
#
# Each rule is a folder and what its files may include: folders (and all
# below them), or single headers (an entry ending in ".h"). A folder not
# named by any rule is not checked. The most specific rule (the longest
# folder) is the one that holds for a file.
set(rules
  "common|common"
  "redudedid|common,redudedid"
  "redudedid/decoding|common,redudedid/decoding"
  "lookup|common,redudedid,lookup"
  "lookup/provenance|common,lookup/provenance"
  "lookup/record|common,lookup/provenance,lookup/record"
  "lookup/file|common,redudedid,lookup/provenance,lookup/record,lookup/file"
  "lookup/measuring|common,redudedid,lookup/provenance,lookup/record,lookup/file,lookup/measuring"
  "lookup/services|common,redudedid,lookup/provenance,lookup/record,lookup/file,lookup/measuring,lookup/services"
  "lookup/pipeline|common,redudedid,lookup/provenance,lookup/record,lookup/file,lookup/measuring,lookup/services,lookup/pipeline"
  "collection|common,redudedid,lookup,collection"
  "pellora|common,redudedid,lookup,collection,pellora"
)

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/common/*.[ch]* ${ROOT}/redudedid/*.[ch]* ${ROOT}/lookup/*.[ch]*
     ${ROOT}/collection/*.[ch]* ${ROOT}/pellora/*.[ch]*)
set(faults "")
foreach(source ${sources})
  # The rule of the longest folder that holds the file.
  set(allowed "")
  set(best 0)
  foreach(rule ${rules})
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 folder)
    list(GET parts 1 may)
    string(LENGTH "${folder}" length)
    string(FIND "${source}" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER best)
      set(best ${length})
      string(REPLACE "," ";" allowed "${may}")
    endif()
  endforeach()
  if(best EQUAL 0)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT header MATCHES "/")
      continue()  # a header beside the file
    endif()
    set(ok FALSE)
    foreach(entry ${allowed})
      if(entry MATCHES "\\.h$")
        if(header STREQUAL entry)
          set(ok TRUE)
        endif()
      else()
        string(FIND "${header}" "${entry}/" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endif()
    endforeach()
    if(NOT ok)
      string(APPEND faults "  ${source} includes ${header}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "includes that run against the layers:\n${faults}")
endif()
