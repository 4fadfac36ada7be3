# Fails when a shipped program carries the runtime's test surface: the test
# library's hooks and page recorder, engine probes only tests use, or the
# input log's text. Run with -DNM=<nm> -DPROGRAMS=<a;b>.
set(names
  TakeInputLog TakeScripts ShowPopupWidget ChromiumEnginePid ChromiumPageCount EnginePid
  EnginePageCount SetPageFactory SetPageObserver PostToPage g_save_dialog ReplaceSaveDialog
  RecordingPage "cef_test::")
foreach(program ${PROGRAMS})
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
