// The menu layer: text items, item styles, hint lines and the bitmap fonts.
// The records below are the layout of the item table and the font metrics;
// the globals that hold them are declared in u_Variables.h, which includes this
// header, so this header must not include u_Variables.h itself.
#pragma once

#include <string>

#include "platform/rtl.h"

// One screen text item.
struct TLine {
  TInteger X;         // screen x of the left edge, pixels
  TInteger Spacing;   // extra advance after every glyph, design pixels
  TInteger DesignX;   // horizontal offset in design pixels
  TInteger Y;         // screen y of the top edge, pixels
  TInteger Width;     // pixel width of the laid-out caption
  TInteger Height;    // pixel height of the caption
  TInteger TextLength;  // caption characters drawn, at most 255
  TInteger ColorOverride;  // RGB of the caption; -1 = the style's ramp colour
  float Pulse = 0;       // highlight level or pulse phase; |Pulse| is also the alpha
  float PulseSpeed = 0;  // units per second; 0 or less = not pulsing
  TByte OptionCount;
  TByte OptionValue;  // 1-based
  TByte Kind;         // 0 hidden, 1 button/option, 2 disabled, 3 static, 4/5 document lines
  TByte HoverSound;
  TByte LeaveSound;
  TByte ClickSound;
  TByte TargetPage;
  TByte Style;  // index into ItemStyles, 0..5
  TByte Font;   // bitmap font 0..3
  TByte Hovered;
  TByte HasHelp;
  TByte Wraps;
  std::string Caption;
};

// One item style.
struct TItemStyle {
  TByte RampLow;  // highlight range of Pulse; RampLow is also its start value
  TByte RampHigh;
  TInteger PulseMin;  // range of the pulse wave
  TInteger PulseMax;
  TCardinal FadeInSpeed;  // units per second
  TCardinal FadeOutSpeed;
  TCardinal ColorLow;  // RGB at RampLow
  TCardinal ColorHigh;
  TByte Fades;  // 1: alpha follows Pulse and the hint lines fade
};

// The three hint lines at the bottom of the screen.
struct THint {
  RArray<std::string, 1, 3> Lines;
  RArray<TInteger, 1, 3> X;
  RArray<TInteger, 1, 3> Y;
  RArray<TWord, 1, 3> Width;
  RArray<TWord, 1, 3> Height;
  RArray<TWord, 1, 3> TextLength;
  RArray<TByte, 1, 3> Font;
  RArray<TCardinal, 1, 3> Color;
  float Alpha = 0;  // common fade level, 0 = invisible
  TByte Style;      // index into ItemStyles
  TByte HelpItem;   // item whose help is shown, 0 none
};

// Metrics of one bitmap font in the font picture.
struct TFontMetrics {
  RArray<TWord, 0, 60> GlyphX;  // glyph g spans GlyphX[g] up to GlyphX[g + 1]
  TSmallInt GlyphHeight;
  TSmallInt Spacing;
  TSmallInt OriginX;
  TSmallInt OriginY;
};
