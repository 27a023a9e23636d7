#pragma once
// The browser's turn without a wait, for the programs that run on the page's own thread under
// Asyncify: the program's stack unwinds, the browser draws and delivers events, and the program
// goes on where it stopped.

namespace PageTurn {

// A message the page sends itself comes back as the next task, where a timer set again and again
// from a timer waits at least 4 ms, a quarter of a frame.
void give_turn();

}  // namespace PageTurn
