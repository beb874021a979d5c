#pragma once
// Where the minimised window draws its icon: centred, with signed division that truncates
// towards zero (so -1 / 2 is 0).
struct IconPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const IconPosition&, const IconPosition&) = default;
};

constexpr IconPosition MinimisedIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight) {
    return {(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}
