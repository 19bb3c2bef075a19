#pragma once
// Puts the screens that are built in place of the shell's placeholders and fills the small
// interfaces through which those screens reach the shell. The program calls it before the
// launch; a test that wants the real screens does too. A newly built screen adds its maker here.
void installBuiltScreens();
// Drops the tab screens kept for the program's life (More, recharge) while the toolkit still
// runs: left to the end of the process, their views would go after the application and crash
// an ending that was otherwise clean.
void releaseBuiltScreens();
