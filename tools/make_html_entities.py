#!/usr/bin/env python3
"""Writes engine/html_entities_table.h: every named character reference of HTML5 (those ended by
";"), sorted by name, with the UTF-8 text it stands for, as Python's html.entities.html5 holds
them. A KML description is HTML, and a browser decodes every one of them; the table is data, made
once here, so that every platform decodes alike. Run this again only to follow a newer HTML.

Usage: tools/make_html_entities.py > engine/html_entities_table.h
"""
import html.entities

rows = sorted((name[:-1], text) for name, text in html.entities.html5.items() if name.endswith(';'))
longest_name = max(len(name) for name, _ in rows)


print('// Made by tools/make_html_entities.py from Python\'s html.entities; do not edit.')
print('#pragma once')
print()
print('#include <cstddef>')
print('#include <string_view>')
print()
print('namespace kalvora {')
print()
print('// A named character reference of HTML5, its name without "&" and ";", and its text in UTF-8.')
print('struct HtmlEntity {')
print('  std::string_view name;')
print('  std::string_view utf8;')
print('};')
print()
print('// The longest name of kHtmlEntities.')
print('inline constexpr std::size_t kLongestEntityName = %d;' % longest_name)
print()
print('// Every named character reference of HTML5, sorted by name (bytes compared).')
print('inline constexpr HtmlEntity kHtmlEntities[] = {')
for name, text in rows:
    data = text.encode('utf-8')
    # A hex escape followed by a hex digit would run on: each byte stands in a string of its own.
    print('    {"%s", "%s"},' % (name, '" "'.join('\\x%02X' % b for b in data)))
print('};')
print()
print('}  // namespace kalvora')
