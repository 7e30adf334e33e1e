// A stand-in for Windows' UIAutomationCore.dll, loaded into the real program
// under Wine (WINEDLLOVERRIDES=uiautomationcore=n, the file in the prefix's
// system32). Qt's UI Automation bridge finds its functions at run time; this
// one says a client is listening, takes the root provider Qt hands it for the
// window's WM_GETOBJECT, and then, on the program's own GUI thread as a real
// client's calls arrive there, walks the tree, moves the speed bar a step with
// the keyboard, sets both bars through their RangeValue pattern, sets the
// keyboard focus on "Inici", presses it through its Invoke pattern, lets the
// moves play and presses "Fi". What the providers answer and what Qt raises
// is written, one JSON object a line, to the file TELVO_UIA_RECORD names.
//
//   TELVO_UIA_RECORD  the record (a Windows path)
//   TELVO_UIA_DISCS   the disc count set before "Inici" (2 when unset)

#include <windows.h>

#include <oleauto.h>
#include <uiautomationcore.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

// The pattern interfaces this file calls, as UIAutomationCore.idl declares
// them (MinGW's headers have only the element interfaces). Not in the
// anonymous namespace: there, with no class of this file implementing them,
// GCC takes every call through them for a call of a pure virtual function
// and calls __cxa_pure_virtual directly.
struct IInvokeProviderCall : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};
struct IValueProviderCall : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL *readOnly) = 0;
};
struct IRangeValueProviderCall : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(double *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL *readOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Maximum(double *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Minimum(double *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double *value) = 0;
};
namespace {

// The UI Automation identifiers this file uses (UIAutomationClient.h).
enum : PROPERTYID {
    ControlTypeProperty = 30003,
    NameProperty = 30005,
    HasKeyboardFocusProperty = 30008,
    IsKeyboardFocusableProperty = 30009,
    IsEnabledProperty = 30010,
    AutomationIdProperty = 30011,
    ClassNameProperty = 30012,
    LabeledByProperty = 30018,
    FullDescriptionProperty = 30159,
};
enum : PATTERNID {
    InvokePattern = 10000,
    ValuePattern = 10002,
    RangeValuePattern = 10003,
    TextPattern = 10014,
};
constexpr LPARAM RootObjectId = -25; // UiaRootObjectId

constexpr IID IID_Invoke = {
    0x54fcb24b, 0xe18e, 0x47a2, {0xb4, 0xd3, 0xec, 0xcb, 0xe7, 0x75, 0x99, 0xa2}};
constexpr IID IID_Value = {
    0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
constexpr IID IID_RangeValue = {
    0x36dc7aef, 0x33e6, 0x4691, {0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d, 0x33}};

// Holds one reference to a COM object and gives it up at the end.
template <typename T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(T *object)
        : p(object)
    { }
    Ref(const Ref &other)
        : p(other.p)
    {
        if (p)
            p->AddRef();
    }
    Ref &operator=(const Ref &other)
    {
        Ref copy(other);
        std::swap(p, copy.p);
        return *this;
    }
    ~Ref()
    {
        if (p)
            p->Release();
    }
    T *get() const { return p; }
    T *operator->() const { return p; }
    T **out() { return &p; }
    explicit operator bool() const { return p != nullptr; }

    template <typename U>
    Ref<U> query(const IID &iid) const
    {
        Ref<U> result;
        if (p)
            p->QueryInterface(iid, reinterpret_cast<void **>(result.out()));
        return result;
    }

private:
    T *p = nullptr;
};

// A reference of one's own to an object someone else holds.
template <typename T>
Ref<T> borrowed(T *object)
{
    if (object)
        object->AddRef();
    return Ref<T>(object);
}

std::string utf8(const wchar_t *text, int length)
{
    if (!text || length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

std::string fromBstr(BSTR text)
{
    return text ? utf8(text, static_cast<int>(SysStringLen(text))) : std::string();
}

// A JSON string and a JSON number.
std::string quote(const std::string &text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// One JSON object, built a member at a time.
class Json
{
public:
    Json &add(const char *key, const std::string &value) { return raw(key, quote(value)); }
    Json &add(const char *key, const char *value) { return add(key, std::string(value)); }
    Json &add(const char *key, long long value) { return raw(key, std::to_string(value)); }
    Json &add(const char *key, int value) { return raw(key, std::to_string(value)); }
    Json &add(const char *key, bool value) { return raw(key, value ? "true" : "false"); }
    Json &add(const char *key, double value) { return raw(key, number(value)); }
    Json &add(const char *key, const Json &value) { return raw(key, value.text()); }
    Json &addHresult(const char *key, HRESULT hr)
    {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08lx", static_cast<unsigned long>(hr));
        return add(key, std::string(number));
    }
    Json &raw(const char *key, const std::string &value)
    {
        body += body.empty() ? "" : ",";
        body += '"';
        body += key;
        body += "\":";
        body += value;
        return *this;
    }
    std::string text() const { return '{' + body + '}'; }

private:
    std::string body;
};

// What the stand-in keeps between calls, all of it on the program's GUI thread.
struct Probe
{
    FILE *record = nullptr;
    ULONGLONG started = 0;
    Ref<IRawElementProviderSimple> root;
    std::map<std::string, Ref<IRawElementProviderSimple>> byId;
    HWND window = nullptr;
    HWND driver = nullptr;
    int stage = 0;
    int discs = 2;
    ULONGLONG pressed = 0;
    ULONGLONG lastNote = 0;
    int notes = 0;
};
Probe probe;

std::wstring environment(const wchar_t *name)
{
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void write(Json line)
{
    if (!probe.record)
        return;
    line.add("ms", static_cast<long long>(GetTickCount64() - probe.started));
    const std::string text = line.text() + '\n';
    std::fwrite(text.data(), 1, text.size(), probe.record);
    std::fflush(probe.record);
}

std::string stringProperty(IRawElementProviderSimple *element, PROPERTYID id)
{
    VARIANT value;
    VariantInit(&value);
    std::string result;
    if (SUCCEEDED(element->GetPropertyValue(id, &value)) && value.vt == VT_BSTR)
        result = fromBstr(value.bstrVal);
    VariantClear(&value);
    return result;
}

// A property as JSON: a string, a number, a truth value, or null when the
// provider gives none (VT_EMPTY, which UI Automation then takes from its
// defaults).
std::string propertyJson(IRawElementProviderSimple *element, PROPERTYID id)
{
    VARIANT value;
    VariantInit(&value);
    std::string result = "null";
    if (SUCCEEDED(element->GetPropertyValue(id, &value))) {
        switch (value.vt) {
        case VT_BSTR:
            result = quote(fromBstr(value.bstrVal));
            break;
        case VT_I4:
            result = std::to_string(value.lVal);
            break;
        case VT_BOOL:
            result = value.boolVal ? "true" : "false";
            break;
        case VT_R8:
            result = number(value.dblVal);
            break;
        case VT_UNKNOWN: {
            // An element (LabeledBy): its AutomationId.
            Ref<IRawElementProviderSimple> other;
            if (value.punkVal)
                value.punkVal->QueryInterface(IID_IRawElementProviderSimple,
                                              reinterpret_cast<void **>(other.out()));
            result = other
                ? Json().add("element", stringProperty(other.get(), AutomationIdProperty)).text()
                : quote("unknown");
            break;
        }
        case VT_EMPTY:
            break;
        default:
            result = Json().add("vt", static_cast<int>(value.vt)).text();
            break;
        }
    }
    VariantClear(&value);
    return result;
}

template <typename T>
Ref<T> pattern(IRawElementProviderSimple *element, PATTERNID id, const IID &iid)
{
    Ref<IUnknown> unknown;
    if (!element || FAILED(element->GetPatternProvider(id, unknown.out())) || !unknown)
        return {};
    return unknown.template query<T>(iid);
}

Json rangeJson(IRangeValueProviderCall *range)
{
    double minimum = 0, maximum = 0, value = 0, small = 0, large = 0;
    BOOL readOnly = FALSE;
    range->get_Minimum(&minimum);
    range->get_Maximum(&maximum);
    range->get_Value(&value);
    range->get_SmallChange(&small);
    range->get_LargeChange(&large);
    range->get_IsReadOnly(&readOnly);
    Json json;
    json.add("min", minimum).add("max", maximum).add("value", value);
    json.add("small", small).add("large", large).add("readOnly", readOnly != FALSE);
    return json;
}

// The value pattern's text of an element (a text box's text), or null.
std::string valueText(IRawElementProviderSimple *element)
{
    const Ref<IValueProviderCall> value =
        pattern<IValueProviderCall>(element, ValuePattern, IID_Value);
    if (!value)
        return "null";
    BSTR text = nullptr;
    std::string result = "null";
    if (SUCCEEDED(value->get_Value(&text)))
        result = quote(fromBstr(text));
    SysFreeString(text);
    return result;
}

// Who an event or an answer is about.
Json who(IRawElementProviderSimple *element)
{
    Json json;
    if (!element)
        return json.raw("id", "null");
    json.add("id", stringProperty(element, AutomationIdProperty));
    json.add("name", stringProperty(element, NameProperty));
    json.raw("type", propertyJson(element, ControlTypeProperty));
    return json;
}

// The element that has the keyboard focus, as the window's root tells it.
Json focused()
{
    const auto fragmentRoot =
        probe.root.query<IRawElementProviderFragmentRoot>(IID_IRawElementProviderFragmentRoot);
    Ref<IRawElementProviderFragment> focus;
    if (fragmentRoot)
        fragmentRoot->GetFocus(focus.out());
    const auto simple = focus.query<IRawElementProviderSimple>(IID_IRawElementProviderSimple);
    return who(simple.get());
}

void describe(IRawElementProviderSimple *element, const std::string &path, int depth)
{
    Json line;
    line.add("event", "element").add("path", path).add("depth", depth);
    const std::string id = stringProperty(element, AutomationIdProperty);
    line.raw("type", propertyJson(element, ControlTypeProperty));
    line.raw("name", propertyJson(element, NameProperty));
    line.raw("id", propertyJson(element, AutomationIdProperty));
    line.raw("class", propertyJson(element, ClassNameProperty));
    line.raw("description", propertyJson(element, FullDescriptionProperty));
    line.raw("labeledBy", propertyJson(element, LabeledByProperty));
    line.raw("focused", propertyJson(element, HasKeyboardFocusProperty));
    line.raw("focusable", propertyJson(element, IsKeyboardFocusableProperty));
    line.raw("enabled", propertyJson(element, IsEnabledProperty));
    if (const auto fragment =
            borrowed(element).query<IRawElementProviderFragment>(IID_IRawElementProviderFragment)) {
        UiaRect rect{};
        if (SUCCEEDED(fragment->get_BoundingRectangle(&rect))) {
            char box[96];
            std::snprintf(box, sizeof box, "[%g,%g,%g,%g]", rect.left, rect.top, rect.width,
                          rect.height);
            line.raw("rect", box);
        }
    }
    std::string patterns;
    const std::pair<PATTERNID, const char *> known[] = {
        {InvokePattern, "invoke"},
        {ValuePattern, "value"},
        {RangeValuePattern, "rangeValue"},
        {TextPattern, "text"},
    };
    for (const auto &[patternId, name] : known) {
        Ref<IUnknown> provider;
        if (SUCCEEDED(element->GetPatternProvider(patternId, provider.out())) && provider)
            patterns += std::string(patterns.empty() ? "\"" : ",\"") + name + '"';
    }
    line.raw("patterns", '[' + patterns + ']');
    if (const auto range =
            pattern<IRangeValueProviderCall>(element, RangeValuePattern, IID_RangeValue))
        line.add("range", rangeJson(range.get()));
    line.raw("value", valueText(element));

    write(line);
    if (!id.empty())
        probe.byId[id] = borrowed(element);
}

// Every element below `element`, depth first, in the order UI Automation's
// navigation gives them.
void walk(IRawElementProviderSimple *element, const std::string &path, int depth)
{
    describe(element, path, depth);
    const auto fragment =
        borrowed(element).query<IRawElementProviderFragment>(IID_IRawElementProviderFragment);
    if (!fragment || depth > 8)
        return;
    Ref<IRawElementProviderFragment> child;
    fragment->Navigate(NavigateDirection_FirstChild, child.out());
    for (int index = 0; child && index < 200; ++index) {
        const auto simple = child.query<IRawElementProviderSimple>(IID_IRawElementProviderSimple);
        if (simple)
            walk(simple.get(), path + '.' + std::to_string(index), depth + 1);
        Ref<IRawElementProviderFragment> next;
        child->Navigate(NavigateDirection_NextSibling, next.out());
        child = next;
    }
}

IRawElementProviderSimple *element(const char *id)
{
    const auto found = probe.byId.find(id);
    return found == probe.byId.end() ? nullptr : found->second.get();
}

void invoke(const char *id)
{
    Json line;
    line.add("event", "invoke").add("id", id);
    IRawElementProviderSimple *target = element(id);
    const auto button = target ? pattern<IInvokeProviderCall>(target, InvokePattern, IID_Invoke)
                               : Ref<IInvokeProviderCall>();
    line.addHresult("hr", button ? button->Invoke() : E_NOINTERFACE);
    write(line);
}

void setRange(const char *id, double value)
{
    Json line;
    line.add("event", "setValue").add("id", id).add("to", value);
    const auto range =
        pattern<IRangeValueProviderCall>(element(id), RangeValuePattern, IID_RangeValue);
    line.addHresult("hr", range ? range->SetValue(value) : E_NOINTERFACE);
    if (range)
        line.add("range", rangeJson(range.get()));
    write(line);
}

void setFocus(const char *id)
{
    Json line;
    line.add("event", "setFocus").add("id", id);
    const auto fragment =
        borrowed(element(id)).query<IRawElementProviderFragment>(IID_IRawElementProviderFragment);
    line.addHresult("hr", fragment ? fragment->SetFocus() : E_NOINTERFACE);
    write(line);
}

// A key pressed and let go on the window, as the keyboard sends it.
void press(UINT key, int times)
{
    for (int i = 0; i < times; ++i) {
        PostMessageW(probe.window, WM_KEYDOWN, key, 1);
        PostMessageW(probe.window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    }
    write(Json().add("event", "keys").add("key", static_cast<int>(key)).add("times", times));
}

// One step of the script each tick of the driver's timer, so that every
// call reaches the program from its event loop, as a client's calls do.
void step()
{
    const ULONGLONG now = GetTickCount64();
    switch (probe.stage) {
    case 0:
        walk(probe.root.get(), "0", 0);
        write(Json().add("event", "tree").add("elements", static_cast<int>(probe.byId.size())));
        break;
    case 1:
        // The speed bar a step down with the keyboard: Qt raises its new value.
        setFocus("Form1.VScroll2");
        press(VK_DOWN, 1);
        break;
    case 2:
        setRange("Form1.VScroll2", 0.5);
        setRange("Form1.VScroll2", 1.0);
        setRange("Form1.VScroll1", probe.discs);
        break;
    case 3:
        setFocus("Form1.Command1_0");
        break;
    case 4:
        write(Json().add("event", "beforeStart").add("focus", focused()));
        invoke("Form1.Command1_0");
        probe.pressed = now;
        break;
    default: {
        // The moves play at one a second and are announced at most one in
        // 2 s: once none has come for 3.5 s (or none at all in 10 s) the run
        // is over.
        const ULONGLONG quiet = now - (probe.notes ? probe.lastNote : probe.pressed);
        if (quiet < (probe.notes ? 3500u : 10000u))
            return;
        Json line;
        line.add("event", "played").add("notifications", probe.notes).add("focus", focused());
        line.raw("stepLine", valueText(element("Form1.Text1")));
        line.raw("log", valueText(element("Form1.Text2")));
        write(line);
        KillTimer(probe.driver, 1);
        invoke("Form1.Command1_1");
        return;
    }
    }
    ++probe.stage;
}

LRESULT CALLBACK driverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == 1) {
        step();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void start(HWND window, IRawElementProviderSimple *root)
{
    probe.window = window;
    probe.started = GetTickCount64();
    const std::wstring path = environment(L"TELVO_UIA_RECORD");
    probe.record = path.empty() ? nullptr : _wfopen(path.c_str(), L"wb");
    const std::wstring discs = environment(L"TELVO_UIA_DISCS");
    if (!discs.empty())
        probe.discs = _wtoi(discs.c_str());
    probe.root = borrowed(root);
    write(Json().add("event", "root").add("root", who(root)));

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = driverProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TelvoUiaProbe";
    RegisterClassW(&windowClass);
    probe.driver = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, windowClass.hInstance, nullptr);
    SetTimer(probe.driver, 1, 150, nullptr);
}

} // namespace

extern "C" {

__declspec(dllexport) BOOL WINAPI UiaClientsAreListening()
{
    return TRUE;
}

__declspec(dllexport) LRESULT WINAPI
    UiaReturnRawElementProvider(HWND window, WPARAM, LPARAM lParam,
                                IRawElementProviderSimple *provider)
{
    // The provider comes with a reference for the caller, as a real core
    // marshals it to the client and then lets it go.
    if (!provider)
        return 0;
    if (!probe.root && lParam == RootObjectId)
        start(window, provider);
    else
        write(Json().add("event", "request").add("lParam", static_cast<long long>(lParam)));
    provider->Release();
    return 1;
}

__declspec(dllexport) HRESULT WINAPI
    UiaHostProviderFromHwnd(HWND, IRawElementProviderSimple **provider)
{
    if (!provider)
        return E_INVALIDARG;
    *provider = nullptr;
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI
    UiaRaiseAutomationEvent(IRawElementProviderSimple *provider, EVENTID id)
{
    write(Json()
              .add("event", "automationEvent")
              .add("eventId", static_cast<int>(id))
              .add("on", who(provider)));
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI
    UiaRaiseAutomationPropertyChangedEvent(IRawElementProviderSimple *provider, PROPERTYID id,
                                           VARIANT, VARIANT newValue)
{
    Json line;
    line.add("event", "propertyChanged")
        .add("propertyId", static_cast<int>(id))
        .add("on", who(provider));
    if (newValue.vt == VT_R8)
        line.add("newValue", newValue.dblVal);
    else if (newValue.vt == VT_BSTR)
        line.add("newValue", fromBstr(newValue.bstrVal));
    else
        line.add("newValueType", static_cast<int>(newValue.vt));
    write(line);
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI
    UiaRaiseNotificationEvent(IRawElementProviderSimple *provider, int kind, int processing,
                              BSTR displayString, BSTR activityId)
{
    Json line;
    line.add("event", "notification").add("kind", kind).add("processing", processing);
    line.add("text", fromBstr(displayString)).add("activityId", fromBstr(activityId));
    line.add("on", who(provider)).add("focus", focused());
    line.raw("stepLine", valueText(element("Form1.Text1")));
    write(line);
    if (probe.pressed) {
        ++probe.notes;
        probe.lastNote = GetTickCount64();
    }
    return S_OK;
}

} // extern "C"
