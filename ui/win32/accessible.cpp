/*
 * Answers a control's WM_GETOBJECT by wrapping the system's standard accessible object in one that
 * knows the control's description. AnswerGetObject builds both objects and passes the wrapper to
 * LresultFromObject, after which questions arrive through its COM interface. There a question
 * about the control itself may be settled from the description and the live window; the rest goes
 * on to the system's object with its arguments unchanged. The wrapper refers to the description
 * without copying it, so the description must outlive every reference a caller holds.
 */
#include "ui/win32/accessible.h"

#include <oleacc.h>

#include <new>
#include <string>

#include "snippet/snippet.h"

namespace lettrimo::win32 {
namespace {

using ui::ControlKind;

// A child id such as 1, or a VARIANT of another type, is not the control itself and is left to the
// system's object.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The caller owns the string and frees it with SysFreeString. The length is passed explicitly, so
// empty text gives an allocated string of length 0 and S_OK, not a null pointer.
HRESULT Bstr(std::u16string_view text, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Reads the text at the time of the question, so a changed caption needs no notice to this object.
HRESULT WindowTextBstr(HWND hwnd, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  const int length = ::GetWindowTextLengthW(hwnd);
  std::u16string text;
  try {
    // The COM methods that call this are noexcept: an exception let through here would end the
    // program.
    text.resize(static_cast<std::size_t>(length));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // The count includes the terminator, which lands on the string's own one. For a caption of 2
  // characters the count is 3 and the call returns 2.
  const int got =
      length > 0 ? ::GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(text.data()), length + 1) : 0;
  // GetWindowTextLengthW may report more than is then copied, so the string is cut to what
  // arrived. A failed read becomes an empty string.
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return Bstr(text, out);
}

// The system's object for the control, answering for it except where the
// window description says more. Every call arrives on the GUI thread.
class ControlAccessible final : public IAccessible {
 public:
  // Takes over the caller's reference to system without an AddRef; the destructor gives it back.
  ControlAccessible(HWND hwnd, const ui::ControlDescription& desc, IAccessible* system) noexcept
      : hwnd_(hwnd), desc_(desc), system_(system) {}
  // A copy would release system_ a second time.
  ControlAccessible(const ControlAccessible&) = delete;
  ControlAccessible& operator=(const ControlAccessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (out == nullptr) return E_POINTER;
    // Other interfaces are refused rather than asked of system_, whose pointers would lead the
    // caller past this wrapper and its answers.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ::InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // The count is kept in a local because refs_ is gone once the object deletes itself.
    const ULONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
    return system_->GetTypeInfoCount(count);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) noexcept override {
    return system_->GetTypeInfo(index, lcid, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) noexcept override {
    return system_->GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* error,
                                   UINT* bad_arg) noexcept override {
    return system_->Invoke(id, iid, lcid, flags, params, result, error, bad_arg);
  }

  // IAccessible: what the window description adds.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) noexcept override {
    if (!IsSelf(child)) return system_->get_accName(child, name);
    // No name of its own: the caption as it stands names the control.
    return desc_.accessible_name.empty() ? WindowTextBstr(hwnd_, name)
                                         : Bstr(desc_.accessible_name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) noexcept override {
    // Unlike the name, an empty description has no substitute here, so the system's answer stands.
    if (!IsSelf(child) || desc_.accessible_description.empty())
      return system_->get_accDescription(child, text);
    return Bstr(desc_.accessible_description, text);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) noexcept override {
    // A label's value is its caption, so the counter's follows the caret.
    if (IsSelf(child) && desc_.kind == ControlKind::Label) return WindowTextBstr(hwnd_, value);
    // A box's value is its text as the runtime reads it: never the soft
    // breaks of a long line shown in pieces.
    if (IsSelf(child) && desc_.kind == ControlKind::TextBox) {
      try {
        // The box fills this local through the pointer in lparam, which works because SendMessageW
        // returns only after the message is handled. Without TRUE the system's value is used.
        Text text;
        if (::SendMessageW(hwnd_, kReadTextMessage, 0, reinterpret_cast<LPARAM>(&text)) == TRUE)
          return Bstr(text, value);
      } catch (...) {
        return E_OUTOFMEMORY;
      }
    }
    return system_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) noexcept override {
    // A null role goes to the system's object too, so the writes below always have a target.
    if (!IsSelf(child) || role == nullptr) return system_->get_accRole(child, role);
    long value;
    switch (desc_.kind) {
      case ControlKind::CommandButton: value = ROLE_SYSTEM_PUSHBUTTON; break;
      case ControlKind::TextBox: value = ROLE_SYSTEM_TEXT; break;
      case ControlKind::Label: value = ROLE_SYSTEM_STATICTEXT; break;
      default: return system_->get_accRole(child, role);
    }
    ::VariantInit(role);
    role->vt = VT_I4;
    role->lVal = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) noexcept override {
    // The system's flags come first and read-only is only added, so states such as focused stay.
    // The style is read from the window each time, so a lock changed at run time shows at the next
    // question.
    const HRESULT hr = system_->get_accState(child, state);
    // A locked text box takes the caret but refuses typing.
    if (SUCCEEDED(hr) && IsSelf(child) && state != nullptr && state->vt == VT_I4 &&
        desc_.kind == ControlKind::TextBox && (::GetWindowLongW(hwnd_, GWL_STYLE) & ES_READONLY))
      state->lVal |= STATE_SYSTEM_READONLY;
    return hr;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) noexcept override {
    // The same condition as in accDoDefaultAction, so that the action named here is the one
    // carried out there.
    if (!IsSelf(child) || desc_.kind != ControlKind::CommandButton)
      return system_->get_accDefaultAction(child, action);
    return Bstr(u"Press", action);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) noexcept override {
    if (!IsSelf(child) || desc_.kind != ControlKind::CommandButton)
      return system_->accDoDefaultAction(child);
    const HWND parent = ::GetParent(hwnd_);
    // A posted WM_COMMAND would reach the parent even for a disabled button, so that is checked
    // here.
    if (parent == nullptr || !::IsWindowEnabled(hwnd_)) return E_FAIL;
    // Posted, so that the caller is answered before the Click runs (a Click
    // may open a message box) and the Click runs from the message loop as
    // a keyboard press's does.
    const WPARAM command = MAKEWPARAM(::GetDlgCtrlID(hwnd_), BN_CLICKED);
    // S_OK means the Click is queued, not that it has run.
    return ::PostMessageW(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(hwnd_)) ? S_OK
                                                                                        : E_FAIL;
  }

  // IAccessible: the system's answers.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) noexcept override {
    return system_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) noexcept override {
    return system_->get_accChildCount(count);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) noexcept override {
    return system_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) noexcept override {
    return system_->get_accHelp(child, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child,
                                             long* topic) noexcept override {
    return system_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) noexcept override {
    return system_->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) noexcept override {
    return system_->get_accFocus(child);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) noexcept override {
    return system_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) noexcept override {
    return system_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                        VARIANT child) noexcept override {
    return system_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start,
                                        VARIANT* end) noexcept override {
    return system_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) noexcept override {
    return system_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) noexcept override {
    return system_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) noexcept override {
    return system_->put_accValue(child, value);
  }

 private:
  // Private, so that only Release can destroy the object.
  ~ControlAccessible() { system_->Release(); }

  // Starts at 1 for the creator, which must call Release once.
  LONG refs_ = 1;
  HWND hwnd_;
  const ui::ControlDescription& desc_;
  IAccessible* system_;
};

// The GUI thread joins a single-threaded apartment at the first question, so
// that the objects can be handed to other processes; it leaves at exit.
bool JoinApartment() noexcept {
  // A function's static: the first call runs CoInitializeEx and later ones reuse its result.
  static const struct Apartment {
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~Apartment() {
      // Only a successful join is balanced; RPC_E_CHANGED_MODE added nothing to undo.
      if (SUCCEEDED(hr)) ::CoUninitialize();
    }
  } apartment;
  // RPC_E_CHANGED_MODE means the thread already joined COM in another mode, so COM can be used all
  // the same.
  return SUCCEEDED(apartment.hr) || apartment.hr == RPC_E_CHANGED_MODE;
}

}  // namespace

std::optional<LRESULT> AnswerGetObject(HWND control, const ui::ControlDescription& desc,
                                       WPARAM wparam, LPARAM lparam) noexcept {
  // OBJID_CLIENT is -4. In a 64-bit lparam it may come as 0xFFFFFFFC without sign extension, and
  // the cast to LONG makes that -4 again.
  if (static_cast<LONG>(lparam) != OBJID_CLIENT) return std::nullopt;
  if (desc.accessible_name.empty() && desc.accessible_description.empty()) return std::nullopt;
  if (!JoinApartment()) return std::nullopt;
  IAccessible* system = nullptr;
  if (FAILED(::CreateStdAccessibleObject(control, OBJID_CLIENT, IID_IAccessible,
                                         reinterpret_cast<void**>(&system))) ||
      system == nullptr)
    return std::nullopt;
  auto* object = new (std::nothrow) ControlAccessible(control, desc, system);
  if (object == nullptr) {
    // With no wrapper to own it, the system's object must be released by hand.
    system->Release();
    return std::nullopt;
  }
  // The result holds its own reference while it waits for the caller.
  const LRESULT result = ::LresultFromObject(IID_IAccessible, wparam, object);
  // Drops the creator's reference. If LresultFromObject failed and kept none, this destroys the
  // wrapper and with it the system's object.
  object->Release();
  return result;
}

}  // namespace lettrimo::win32
