#pragma once

class QWidget;

// The program's window in a web page, in the browser build (webpage.cpp;
// nowebpage.cpp elsewhere, where both do nothing).

// Adds the window's faces, which the program carries with it, to the fonts
// Qt knows. Called once the application exists, before the window is made.
void addPageFonts();

// Before the window is shown: the window alone, without a title bar, in the
// page's place for it. Once it shows: its focus, the page's screen-reader
// support switched on and the page's copies of the controls named and
// valued, each move told through the page's live region, and the page's
// sentence that the program has ended once the window is hidden for good.
void fitWindowToPage(QWidget *window);
