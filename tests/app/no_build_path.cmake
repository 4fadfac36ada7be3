# Fails when a shipped program, or the debug data split off beside it,
# carries a folder of the machine that built it: the source or the build
# folder, as __FILE__ of log lines and assertions, or the debug data's file
# names and compile folders, would without the build's prefix maps.
# Run with -DPROGRAMS=<a;b> -DFOLDERS=<source folder;build folder>.
foreach(program ${PROGRAMS})
  foreach(file ${program} ${program}.debug)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing")
    endif()
    file(STRINGS ${file} some LIMIT_COUNT 10)
    if(NOT some)
      message(FATAL_ERROR "${file} has no text to check")
    endif()
    foreach(folder ${FOLDERS})
      string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${folder}")
      file(STRINGS ${file} lines REGEX "${pattern}" LIMIT_COUNT 3)
      if(lines)
        string(REPLACE ";" "\n  " lines "${lines}")
        message(FATAL_ERROR "${file} carries ${folder}:\n  ${lines}")
      endif()
    endforeach()
  endforeach()
endforeach()
