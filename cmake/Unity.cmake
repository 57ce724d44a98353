# Unity builds: a target's sources are compiled in batches of ORVANE_UNITY_BATCH, each batch one
# translation unit that includes them in turn, so the headers they share are read once a batch.
# `orvane_unity(<target>)` opts a target in (nothing when ORVANE_UNITY is off). A source that
# cannot share a translation unit sets SKIP_UNITY_BUILD_INCLUSION in its folder's sources.cmake.
# Eight a batch: sixteen view sources cost 200 s of compiler CPU one by one, 108 s in batches of
# four, 82 s of eight and 65 s of sixteen, while an edit to one of them recompiles its batch
# (11 s alone, 23 s, 40-50 s, 65 s); for a tight loop on one file, build with ORVANE_UNITY off.
option(ORVANE_UNITY "Compile the sources of a target in batches" ON)
set(ORVANE_UNITY_BATCH 8 CACHE STRING "Sources in one batch of a unity build")

function(orvane_unity target)
  if(NOT ORVANE_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${ORVANE_UNITY_BATCH})
  # g++ takes a source included into a batch for a header, and a header's type that holds one of
  # internal linkage (a coroutine frame capturing a file-local lambda) draws -Wsubobject-linkage;
  # in a batch the type and the file-local one it holds are in the same translation unit. (clang
  # has no such warning, and would warn of the unknown option.)
  target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
endfunction()
