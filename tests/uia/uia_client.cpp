// What a UI Automation client's first step does to the program: it finds the
// window titled "Torres de Telvo" and sends it WM_GETOBJECT for its UI
// Automation root, as Windows' UI Automation core does when a client asks for
// the element of a window. Qt answers through UiaReturnRawElementProvider of
// the UIAutomationCore.dll it has loaded; the stand-in core of these tests
// answers 1 once it has the root.
//
//   uia_client   exits with 0 once the window has answered, 1 after 60 s

#include <windows.h>

#include <cstdio>

int main()
{
    constexpr LPARAM RootObjectId = -25; // UiaRootObjectId
    // Wine's first start of a program in a new prefix can take a while, and
    // Qt ignores the request until the application has started.
    for (int attempt = 0; attempt < 600; ++attempt) {
        HWND window = FindWindowW(nullptr, L"Torres de Telvo");
        DWORD_PTR answer = 0;
        if (window && IsWindowVisible(window)
            && SendMessageTimeoutW(window, WM_GETOBJECT, 0, RootObjectId, SMTO_ABORTIFHUNG, 10000,
                                   &answer)
            && answer != 0) {
            std::printf("the window answered WM_GETOBJECT after %d tries\n", attempt + 1);
            return 0;
        }
        Sleep(100);
    }
    std::printf("the window did not answer WM_GETOBJECT within 60 s\n");
    return 1;
}
