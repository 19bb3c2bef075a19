#pragma once
// A contact's picture as the contacts screens show it: the stored picture data decoded and
// scaled to a square of `side` points (drawn at scale 2), covering the square with the overflow
// cut off, or grown to fit when it is smaller both ways. A null image for data that does not
// decode. Safe on any thread (no pixmaps).
#include <QImage>

#include <cstdint>
#include <vector>

QImage decodeScaledHeadImage(const std::vector<std::uint8_t>& data, int side);
