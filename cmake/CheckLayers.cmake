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
  # The meter: the command line at the top level over batch/ over
  # tags/, analysis/ and database/ over measuring/ and tables/ over support/
  # and decoding/. Every folder may use the top level's messages, settings
  # and number format; those that parse options, the options.
  "redudedid/support|common,redudedid/support,redudedid/out_messages.h,redudedid/ovra_global.h,redudedid/ovra_config.h,redudedid/number_format.h"
  "redudedid/tables|common,redudedid/support,redudedid/tables,redudedid/out_messages.h,redudedid/ovra_global.h,redudedid/ovra_config.h,redudedid/number_format.h"
  "redudedid/measuring|common,redudedid/decoding,redudedid/support,redudedid/measuring,redudedid/out_messages.h,redudedid/ovra_global.h,redudedid/ovra_config.h,redudedid/number_format.h"
  "redudedid/database|common,redudedid/support,redudedid/tables,redudedid/database,redudedid/out_messages.h,redudedid/ovra_global.h,redudedid/ovra_config.h,redudedid/number_format.h,redudedid/parse_args.h,redudedid/ovra_steps.h"
  "redudedid/analysis|common,redudedid/decoding,redudedid/support,redudedid/tables,redudedid/measuring,redudedid/analysis,redudedid/out_messages.h,redudedid/ovra_global.h,redudedid/ovra_config.h,redudedid/number_format.h,redudedid/parse_args.h,redudedid/ovra_steps.h"
  "redudedid/tags|common,redudedid/decoding,redudedid/support,redudedid/measuring,redudedid/tags,redudedid/out_messages.h,redudedid/ovra_global.h,redudedid/ovra_config.h,redudedid/number_format.h"
  "redudedid/batch|common,redudedid/decoding,redudedid/support,redudedid/tables,redudedid/measuring,redudedid/database,redudedid/tags,redudedid/batch,redudedid/out_messages.h,redudedid/ovra_global.h,redudedid/ovra_config.h,redudedid/number_format.h,redudedid/parse_args.h,redudedid/ovra_steps.h"
  "redudedid/plot|common,redudedid/decoding,redudedid/support,redudedid/tables,redudedid/measuring,redudedid/analysis,redudedid/plot,redudedid/out_messages.h,redudedid/ovra_global.h,redudedid/ovra_config.h,redudedid/number_format.h"
  "lookup|common,redudedid,lookup"
  "lookup/provenance|common,lookup/provenance"
  "lookup/record|common,lookup/provenance,lookup/record"
  "lookup/file|common,redudedid,lookup/provenance,lookup/record,lookup/file"
  "lookup/measuring|common,redudedid,lookup/provenance,lookup/record,lookup/file,lookup/measuring"
  "lookup/services|common,redudedid,lookup/provenance,lookup/record,lookup/file,lookup/measuring,lookup/services"
  "lookup/pipeline|common,redudedid,lookup/provenance,lookup/record,lookup/file,lookup/measuring,lookup/services,lookup/pipeline"
  # The collection: its records (collection.h) under walk/, identify/,
  # measure/ and verdict/, under index/, under scan/ and exports/, under
  # the command line (cli/).
  "collection|common,redudedid,lookup,collection/collection.h"
  "collection/walk|common,collection/walk"
  "collection/identify|common,redudedid,lookup,collection/collection.h,collection/identify"
  "collection/measure|common,redudedid,lookup,collection/collection.h,collection/measure"
  "collection/verdict|common,redudedid,lookup,collection/collection.h,collection/verdict"
  "collection/index|common,redudedid,lookup,collection/collection.h,collection/measure,collection/index"
  "collection/exports|common,redudedid,lookup,collection/collection.h,collection/measure,collection/index,collection/exports"
  "collection/scan|common,redudedid,lookup,collection/collection.h,collection/walk,collection/identify,collection/measure,collection/verdict,collection/index,collection/scan"
  "collection/cli|common,redudedid,lookup,collection"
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
