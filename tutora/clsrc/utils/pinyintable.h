#pragma once

// Upper-case pinyin initial of every GB2312 level-2 character, in code order.
inline constexpr int kPinyinLevel2Count = 3008;
extern const char kPinyinLevel2Table[kPinyinLevel2Count + 1];
