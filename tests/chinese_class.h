// A class of 40 whose names need the Chinese collation: Chinese names whose
// order by code point or by GBK bytes is not their pinyin order, among Latin
// names in both letter cases, numbers, punctuation and names that mix them.
// No two of them are equal under that collation.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> kChineseClass = {
    "何平",  "刘洋",  "吴倩", "周杰",     "孙丽",  "张伟", "陈静", "马超", "高洁", "黄敏",
    "郭婷",  "胡军",  "王芳", "李娜",     "赵磊",  "徐明", "朱红", "林涛", "罗刚", "郑爽",
    "谢娟",  "宋佳",  "唐亮", "韩梅",     "冯雪",  "邓超", "曹阳", "吕斌", "阿英", "欧阳修",
    "Alice", "alice", "Bob",  "ZhangWei", "zhang", "2023", "10",   "9",    "Li娜", "3班王"};
