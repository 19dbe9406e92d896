// Dialogue pieces that the commands share.
#pragma once

// The red notice that typing 000 returns to the menu.
void ShowNotice();
