// CDialogBase: a dialog made from a dialog template of the program's module and run modally.
// OnInitDialog runs before it shows; IDOK and IDCANCEL (the caption's OK, the Return and Escape
// keys, WM_CLOSE) run OnOK and OnCancel, which end it with that result unless a derived class
// decides otherwise. The window's children send their notifications to it; those a child
// handles itself (reflected) do not reach the dialog's map.
#pragma once

#include "platform/ui/framework/DialogUnits.h"
#include "platform/ui/framework/ResourceTables.h"
#include "platform/ui/framework/WindowBase.h"

namespace platform {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

class CDialogBase : public CWindowBase {
 public:
  // `parent` may be null: the dialog then belongs to no window.
  CDialogBase(int templateId, CWindowBase* parent);

  // Runs the dialog to its end: the value given to EndDialog, or -1 when it could not be made.
  virtual INT_PTR DoModal();
  void EndDialog(INT_PTR result);

  // Pixels of a rectangle given in this dialog's units.
  RECT MapDialogRect(const RECT& units) const { return DialogUnitsToPixels(units, baseUnits_); }
  const HFONT& dialogFont() const { return font_; }

  const MessageMap* GetMessageMap() const override { return ThisMessageMap(); }
  static const MessageMap* ThisMessageMap();

 protected:
  // TRUE gives the focus to the first control that takes it.
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // Sees every message of the modal loop before it is dispatched; true keeps it from going on.
  // The base turns Return into IDOK and Escape into IDCANCEL.
  virtual bool PreTranslateMessage(MSG& message);

  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  bool Create(const DialogTemplate& dialogTemplate, HWND parent);
  bool RunsInside(HWND window) const;

  const int templateId_;
  CWindowBase* const parent_;
  HFONT font_;
  DialogBaseUnits baseUnits_;
  bool ended_ = false;
  INT_PTR result_ = 0;
};

}  // namespace platform
