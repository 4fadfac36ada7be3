# The browser's child program carries the renderer side of the runtime only:
# none of the browser host, the page engines, the developer-tools client or
# the engine's bridge script may be linked into it.
#   cmake -DNM=<nm> -DEXE=<quorvaleprocess.exe> -P child_links_no_browser_side.cmake
execute_process(COMMAND ${NM} -C ${EXE} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${EXE}")
endif()
# The child's own entry into the runtime must be there, or the list proves nothing.
if(NOT symbols MATCHES " CefExecuteProcess\\(")
  message(FATAL_ERROR "${EXE}: no CefExecuteProcess among its symbols")
endif()
set(browser_side
    " CefInitialize\\("
    " CefShutdown\\("
    " CefBrowserHost::CreateBrowser\\("
    "cef_internal::BrowserImpl::"
    "cef_internal::EnsureRenderer\\("
    "cef_internal::ShowDevTools\\("
    "cef_internal::DevToolsClient::"
    "cef_internal::ChoosePageEngine\\("
    "cef_internal::CreateChromiumPage\\("
    "cef_internal::CreateScriptedPage\\("
    "cef_internal::CreateCookieManager\\(")
set(found "")
foreach(pattern ${browser_side})
  string(REGEX MATCH "[^\n]*${pattern}[^\n]*" line "${symbols}")
  if(line)
    string(APPEND found "\n  ${line}")
  endif()
endforeach()
file(STRINGS ${EXE} bridge REGEX "QV_BRIDGE_PORT" LIMIT_COUNT 1)
if(bridge)
  string(APPEND found "\n  the engine bridge script")
endif()
if(found)
  message(FATAL_ERROR "${EXE} links the browser side:${found}")
endif()
file(SIZE ${EXE} size)
message(STATUS "${EXE}: ${size} bytes, renderer side only")
