# Fails when a shipped program, or the runtime library they link, carries the
# runtime's test surface: the test library's hooks, page recorder and ways
# into the runtime, engine probes only tests use, or the input log's text.
# The library is checked by itself too, so that nothing rests on the linker
# leaving out what the programs don't call.
# Run with -DNM=<nm> -DPROGRAMS=<a;b> -DRUNTIME=<the runtime library>.
set(names
  TakeInputLog TakeScripts ShowPopupWidget ChromiumEnginePid ChromiumPageCount EnginePid
  EnginePageCount SetPageFactory SetPageObserver PostToPage g_save_dialog ReplaceSaveDialog
  ReplaceEngineLookup SetEngineLookup
  RecordingPage "cef_test::" RendererProcessId RuntimeSettings engine_pid
  # the test library's object files, which the library's listing names
  page_access input_recorder cef_test_hooks)
foreach(program ${PROGRAMS} ${RUNTIME})
  execute_process(COMMAND ${NM} -C ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${program}")
  endif()
  string(LENGTH "${symbols}" length)
  if(length LESS 1000)
    message(FATAL_ERROR "${program} has no symbol table to check")
  endif()
  foreach(name ${names})
    string(FIND "${symbols}" "${name}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${program} carries ${name}")
    endif()
  endforeach()
  file(STRINGS ${program} lines REGEX "context-menu")
  if(lines)
    message(FATAL_ERROR "${program} carries the input log's \"context-menu\" text")
  endif()
endforeach()
