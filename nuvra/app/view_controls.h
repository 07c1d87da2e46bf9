// nuvra/app/view_controls.h
//
// What the Format bar reaches of the active window: a query window's
// concordance view (display kind and style sheet, scope, alignment) or a
// browse window (display kind). The MDI child widget implements the
// interface; the main frame finds it on the active child. A view holds its
// sheet weakly: a sheet the user closed gives none, and the view shows
// plain text. Used on the user-interface thread.
#pragma once

#include "nuvra/app/style_sheets.h"

namespace nuvra_app {

class HitViewControls {
 public:
  virtual ~HitViewControls() = default;
  // 0 plain, 2 XML, 3 style sheet.
  virtual int GetStyle() const = 0;
  // The view's sheet; null when it has none or it was closed.
  virtual SheetPtr GetStyleSheet() const = 0;
  virtual void SetStyle(int kind, const SheetPtr& sheet) = 0;
  virtual int GetScope() const = 0;
  virtual void SetScope(int scope) = 0;
  // 0 left, 1 right.
  virtual int GetAlignment() const = 0;
  virtual void SetAlignment(int alignment) = 0;
};

class BrowseViewControls {
 public:
  virtual ~BrowseViewControls() = default;
  virtual int GetDisplayMode() const = 0;
  // The sheet, for kind 3, is the frame's current one.
  virtual void SetDisplay(int kind) = 0;
};

}  // namespace nuvra_app
