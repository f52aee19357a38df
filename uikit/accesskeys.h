#pragma once

// Access keys for menu entries whose captions are made at run time (folder presets, lookup lists,
// templates, captions naming the folder's field), so that every entry of a menu can be reached
// with a letter of its own.

class QMenu;

// Gives each visible entry of the menu without an access key the first letter not yet taken in
// the menu, preferring the starts of words; entries that have one keep it.
void GiveAccessKeys(QMenu& menu);
