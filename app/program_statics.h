// The program's own static objects, built before its entry runs.
#pragma once

namespace quorvale {

// Builds them in their order: the settings controller (which builds the
// settings store it reads through first, so that outlives it), the
// hosts-file editor, the settings store, the resource-name table and the
// command-line parser. The program calls it from a static initialiser, on
// every start; they are destroyed after the entry returns, in reverse.
void BuildProgramStatics();

}  // namespace quorvale
