#pragma once
// Pages of the menu program, in stack order. The 480x272 build has no audio
// options page, so its last two pages move up by one.

enum PageIndex_e : int {
    PI_MAIN_MENU = 0,
    PI_PRESET_SELECT = 1,
    PI_SOURCE_SELECT = 2,
    PI_SYSTEM_OPTIONS = 3,
    PI_LOUDNESS_MENU = 4,
    PI_DOLBY_EXIT = 5,
    PI_RESET_FACTORY = 6,
    PI_NETWORK = 7,
    PI_SYSTEM_UPDATE = 8,
    PI_SYSTEM_REBOOT = 9,
    PI_SYSTEM_INFO = 10,
#ifdef PANELMENU_B
    PI_LOUDNESS_METER = 11,
    PI_LOUDNESS_SETTINGS = 12,
    PI_PAGE_COUNT = 13,
#else
    PI_AUDIO_OPTIONS = 11,
    PI_LOUDNESS_METER = 12,
    PI_LOUDNESS_SETTINGS = 13,
    PI_PAGE_COUNT = 14,
#endif
};
