#pragma once

// The narrow see-through vertical scroll bar of the lists and drop-downs: a rounded grey handle
// that darkens under the pointer and while pressed, and no arrows.
inline constexpr char kThinScrollBarStyle[] =
    "QScrollBar:vertical{width:8px;background:rgba(0,0,0,0%);padding-top:0px;padding-bottom:0px;}"
    "QScrollBar::handle:vertical{min-height:30px;background:rgba(0,0,0,20%);border-radius:4px;}"
    "QScrollBar::handle:vertical:hover{background:rgba(0,0,0,50%);}"
    "QScrollBar::handle:vertical:pressed{background:rgba(0,0,0,40%);}"
    "QScrollBar::add-line:vertical{background-color:transparent}"
    "QScrollBar::sub-line:vertical{background-color:transparent}";
