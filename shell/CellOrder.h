// How the card list orders its rows when a column header is tapped: cells compare as numbers
// when both read as numbers, as moments when both read as dates, else as texts; separator rows
// split the list into runs that are sorted apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Negative, zero or positive as `a` sorts before, with or after `b` in ascending order. The
// first rule that fits both texts decides: unsigned hexadecimal integers, decimal numbers (one
// trailing "%" allowed), dates and times, and last the texts code unit by code unit.
int CompareCells(std::u16string_view a, std::u16string_view b);

// The new order of the rows, as the old row numbers: rows whose sort-column text equals the
// separator exactly stay where they are, and each run between them is sorted on its own.
std::vector<std::size_t> SortedRowOrder(const std::vector<std::u16string>& columnTexts,
                                        const std::optional<std::u16string>& separator, bool ascending);
