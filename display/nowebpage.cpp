#include "webpage.h"

// Only the browser build runs in a page.
void addPageFonts() { }
void fitWindowToPage(QWidget *) { }
