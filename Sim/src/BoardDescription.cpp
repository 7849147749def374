// The board description: the built-in fully fitted unit, board.json merged
// over it, the chip model registry, and re-reading board.json while the
// program runs.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "BoardImpl.h"
#include "Sim/AudioChips.h"
#include "Sim/ConfigFlash.h"
#include "Sim/EepromChip.h"
#include "Sim/PeripheralChips.h"
#include "Sim/SimModels.h"

namespace Sim {

namespace {

// The fully fitted unit. Later chip models add their chips here.
const char DefaultText[] = R"JSON({
  "rack_units": 2,
  "straps": {"main_board": 1, "front_panel": 1, "adapter": 1},
  "i2c": {
    "0": {
      "0x3e": {"model": "sx1509_state", "role": "led", "interrupt_gpio": 22,
               "inputs": {"0": 0, "1": 1, "4": 0, "7": 0}},
      "0x68": {"model": "si5324"},
      "0x71": {"model": "si5338"},
      "0x14": {"model": "cs8416", "pair": 0},
      "0x15": {"model": "cs8416", "pair": 1},
      "0x16": {"model": "cs8416", "pair": 2},
      "0x17": {"model": "cs8416", "pair": 3},
      "0x12": {"model": "ak4128"},
      "0x4c": {"model": "pcm1690"},
      "0x1a": {"model": "sta323", "state_key": "amp_right"},
      "0x77": {"model": "bus_switch", "cages": {
        "SDI 1": {"vendor": "GENNUM", "part": "GO2917-CM", "rev": "B", "temp_c": 36.5, "vcc_mv": 3310},
        "MADI": {"vendor": "FINISAR CORP.", "part": "FTLF1323P1BTR", "rev": "A", "temp_c": 33, "vcc_mv": 3290}}},
      "0x70": {"model": "bus_switch", "cages": {
        "SDI 2": {"vendor": "GENNUM", "part": "GO2917-CM", "rev": "B", "temp_c": 37, "vcc_mv": 3305}}},
      "0x50": {"model": "sfp_port", "side": "a"},
      "0x51": {"model": "sfp_port", "side": "b"}
    },
    "1": {
      "0x3e": {"model": "sx1509_state", "role": "relays", "interrupt_gpio": 69,
               "inputs": {"0": 1, "1": 1, "2": 1, "3": 1, "10": 1, "11": 1}},
      "0x3f": {"model": "sx1509"},
      "0x4f": {"model": "cs2k"},
      "0x50": {"model": "eeprom", "contents": "programmed"},
      "0x1a": {"model": "sta323", "state_key": "amp_left"},
      "0x18": {"model": "fan_controller", "state_key": "fan_left", "die_temp_c": 38, "board_temp_c": 41},
      "0x19": {"model": "fan_controller", "state_key": "fan_right", "die_temp_c": 40, "board_temp_c": 43}
    },
    "2": {
      "0x3e": {"model": "sx1509", "inputs": {"10": 1}}
    }
  },
  "claimed": {},
  "absent": [],
  "spi": {
    "2.0": {"model": "fpga", "version": "0xa352", "die_temp_c": 45,
            "inputs": {"default": {"level_db": -20, "frequency_hz": 1000}}},
    "2.1": {"model": "config_flash"}
  },
  "gpio": {"44": 1},
  "gpio_exports": {"7": "high", "44": "in", "54": "high", "55": "low", "60": "high"},
  "serial": {},
  "fb": {"0": {"width": 480, "height": 272, "bpp": 16}},
  "faults": []
})JSON";

// One Lock guards all the members. The factory maps are keyed by the text of a description's
// "model". Code that runs factories or listeners copies the map under Lock and calls from the
// copy, because std::mutex is not recursive and a callback may come back in here.
struct Registry {
    std::mutex Lock;
    std::map<std::string, I2cChipFactory> I2c;
    std::map<std::string, SpiChipFactory> Spi;
    std::map<int, DescriptionListener> Listeners;
    int NextListener = 1;
};

// Built once, on the first call, and never deleted, so it stays usable while other static objects
// are being destroyed. The built-in models go in before any caller gets the reference, which is
// why no lock is taken here.
Registry& Models() {
    static Registry* pRegistry = [] {
        auto* p = new Registry;
        // A factory refuses a description by returning nullptr, and MakeChip reports it. Validate
        // checks only that the model name is known, so ranges such as these are tested here, when
        // the chip is made.
        p->I2c["regfile"] = [](const json_t* pDesc) -> std::shared_ptr<I2cChip> {
            long Size = JsonMember(pDesc, "size", 256);
            long Width = JsonMember(pDesc, "pointer_width", 1);
            if (Size < 1 || Size > 65536 || (Width != 1 && Width != 2)) return nullptr;
            auto Chip = std::make_shared<RegisterFileChip>(static_cast<size_t>(Size));
            Chip->SetPointerWidth(static_cast<size_t>(Width));
            return Chip;
        };
        p->I2c["sx1509"] = [](const json_t* pDesc) -> std::shared_ptr<I2cChip> {
            // -1 stands for no interrupt pin. JsonNumber also gives -1 for a value it cannot read,
            // so such a value passes as no pin too.
            long Gpio = JsonMember(pDesc, "interrupt_gpio", -1);
            if (Gpio < -1 || Gpio > 4095) return nullptr;
            return std::make_shared<Sx1509Chip>(static_cast<int>(Gpio));
        };
        p->Spi["regfile"] = [](const json_t* pDesc) -> std::shared_ptr<SpiChip> {
            long Size = JsonMember(pDesc, "size", 128);
            long Flag = JsonMember(pDesc, "read_flag", 0x80);
            if (Size < 1 || Size > 65536 || Flag < 0 || Flag > 255) return nullptr;
            return std::make_shared<SpiRegisterFileChip>(static_cast<size_t>(Size),
                                                         static_cast<uint8_t>(Flag));
        };
        AddAudioChipFactories(p->I2c, p->Spi);
        AddIdentityChipFactories(p->I2c);
        AddConfigFlashFactory(p->Spi);
        AddPeripheralChipFactories(p->I2c);
        return p;
    }();
    return *pRegistry;
}

// Returns true on success, the reverse of Validate and ApplyDescription. Base 0 lets keys be
// written either way: "0x3e" and "62" both give 62, while "010" is octal 8. *pOut is left alone on
// failure.
bool ParseUnsigned(const char* pText, unsigned long Max, unsigned* pOut) {
    char* pEnd = nullptr;
    // strtoul sets errno on overflow but never clears it, so an old value would look like a
    // failure.
    errno = 0;
    // strtoul would accept both of these: "-1" wraps to a huge value, and an empty text reads as 0
    // with nothing left over.
    if (pText[0] == '-' || pText[0] == '\0') return false;
    unsigned long Value = std::strtoul(pText, &pEnd, 0);
    if (errno != 0 || *pEnd != '\0' || Value > Max) return false;
    *pOut = static_cast<unsigned>(Value);
    return true;
}

// Splits at the first dot: "2.1" gives bus 2, chip select 1. "2.1.0" fails, since "1.0" is not a
// whole number. *pBus may already be written when the chip select turns out bad.
bool ParseSpiKey(const char* pText, unsigned* pBus, unsigned* pCs) {
    const char* pDot = std::strchr(pText, '.');
    if (pDot == nullptr) return false;
    std::string Bus(pText, pDot);
    return ParseUnsigned(Bus.c_str(), 255, pBus) && ParseUnsigned(pDot + 1, 255, pCs);
}

// Takes a name from the table or a number; a missing value means EIO. An unlisted name goes on to
// JsonNumber, which cannot read it and gives -1, so "EBUSY" and "16" work but "EFOO" ends as -1,
// the sign of a bad entry.
int ErrnoOf(const json_t* pValue) {
    static const std::pair<const char*, int> Names[] = {
        {"EIO", EIO},       {"ENXIO", ENXIO},   {"EREMOTEIO", EREMOTEIO}, {"ETIMEDOUT", ETIMEDOUT},
        {"EAGAIN", EAGAIN}, {"EBUSY", EBUSY},   {"EINVAL", EINVAL},       {"ENODEV", ENODEV},
        {"EPERM", EPERM},   {"ENOENT", ENOENT}, {"EPROTO", EPROTO},       {"ENOMEM", ENOMEM}};
    if (json_is_string(pValue)) {
        for (const auto& N : Names)
            if (std::strcmp(N.first, json_string_value(pValue)) == 0) return N.second;
    }
    long Value = JsonNumber(pValue, EIO);
    return Value > 0 && Value < 4096 ? static_cast<int>(Value) : -1;
}

// Only a literal false removes the chip. A missing "present", null or 0 all leave it in place.
bool ChipPresent(const json_t* pDesc) {
    const json_t* pPresent = json_object_get(pDesc, "present");
    return !json_is_false(pPresent);
}

// Sorted keys and compact form make the text canonical: two descriptions that differ only in key
// order or spacing give the same string. SyncChip relies on this to tell an unchanged chip.
std::string Dumped(const json_t* pValue) {
    char* pText = json_dumps(pValue, JSON_COMPACT | JSON_SORT_KEYS | JSON_ENCODE_ANY);
    std::string Out = pText != nullptr ? pText : "";
    std::free(pText);
    return Out;
}

// A missing or non-string "model" counts as "regfile". For SPI, callers test for the key first,
// because there its absence means that no chip is fitted.
std::string ModelOf(const json_t* pDesc) {
    const json_t* pModel = json_object_get(pDesc, "model");
    return json_is_string(pModel) ? json_string_value(pModel) : "regfile";
}

// Checks everything that could make applying fail, so a bad description
// never leaves half a board.
bool Validate(const json_t* pDesc, std::string* pError) {
    // Returns true so that a check can set the text and leave in one statement; true means the
    // description is bad.
    auto Bad = [pError](const std::string& Why) {
        *pError = Why;
        return true;
    };
    if (!json_is_object(pDesc)) return Bad("the description is not a JSON object");
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    Registry& R = Models();
    // Held for the whole check, so nothing called below may use the registry functions, which take
    // the same lock.
    std::lock_guard<std::mutex> Guard(R.Lock);
    // A missing section comes back as null, and the loop over null runs zero times, so a
    // description may leave sections out.
    json_object_foreach(json_object_get(pDesc, "i2c"), pKey, pValue) {
        unsigned Bus = 0;
        if (!ParseUnsigned(pKey, 255, &Bus)) return Bad(std::string("i2c: bad bus \"") + pKey + "\"");
        if (!json_is_object(pValue)) return Bad(std::string("i2c bus ") + pKey + ": not an object");
        const char* pAddr = nullptr;
        json_t* pChip = nullptr;
        json_object_foreach(pValue, pAddr, pChip) {
            unsigned Address = 0;
            if (!ParseUnsigned(pAddr, 0x7f, &Address))
                return Bad(std::string("i2c bus ") + pKey + ": bad address \"" + pAddr + "\"");
            // Null means no chip. MergeJson drops a null that meets an object in the base, but one
            // inside an object that was copied whole gets this far.
            if (json_is_null(pChip)) continue;
            if (!json_is_object(pChip)) return Bad(std::string("i2c chip ") + pAddr + ": not an object");
            if (R.I2c.count(ModelOf(pChip)) == 0)
                return Bad("i2c chip " + std::string(pAddr) + ": unknown model \"" + ModelOf(pChip) + "\"");
        }
    }
    json_object_foreach(json_object_get(pDesc, "spi"), pKey, pValue) {
        unsigned Bus = 0;
        unsigned Cs = 0;
        if (!ParseSpiKey(pKey, &Bus, &Cs))
            return Bad(std::string("spi: bad device \"") + pKey + "\" (bus.cs)");
        if (json_is_null(pValue)) continue;
        if (!json_is_object(pValue)) return Bad(std::string("spi ") + pKey + ": not an object");
        // An entry without "model" is accepted as a bare chip select, so the "regfile" fallback of
        // ModelOf must not be used for it.
        if (json_object_get(pValue, "model") != nullptr && R.Spi.count(ModelOf(pValue)) == 0)
            return Bad(std::string("spi ") + pKey + ": unknown model \"" + ModelOf(pValue) + "\"");
    }
    json_object_foreach(json_object_get(pDesc, "claimed"), pKey, pValue) {
        unsigned Bus = 0;
        if (!ParseUnsigned(pKey, 255, &Bus) || !json_is_array(pValue))
            return Bad("claimed: use {\"bus\": [addresses]}");
        size_t i = 0;
        json_t* pAddr = nullptr;
        json_array_foreach(pValue, i, pAddr) {
            // Going through JsonNumber allows 104 as well as "0x68". The default of -1 makes a
            // null entry fail the range test.
            long A = JsonNumber(pAddr, -1);
            if (A < 0 || A > 0x7f) return Bad("claimed: bad address");
        }
    }
    json_object_foreach(json_object_get(pDesc, "gpio"), pKey, pValue) {
        unsigned Number = 0;
        if (!ParseUnsigned(pKey, 4095, &Number)) return Bad(std::string("gpio: bad pin \"") + pKey + "\"");
    }
    json_object_foreach(json_object_get(pDesc, "serial"), pKey, pValue) {
        unsigned Number = 0;
        if (!ParseUnsigned(pKey, 255, &Number) || !(json_is_string(pValue) || json_is_null(pValue)))
            return Bad("serial: use {\"N\": \"/path/of/terminal\"}");
    }
    json_object_foreach(json_object_get(pDesc, "fb"), pKey, pValue) {
        unsigned Number = 0;
        if (!ParseUnsigned(pKey, 31, &Number)) return Bad("fb: bad frame-buffer number");
        if (json_is_null(pValue)) continue;
        long W = JsonMember(pValue, "width", 480);
        long H = JsonMember(pValue, "height", 272);
        long Bpp = JsonMember(pValue, "bpp", 16);
        if (W < 1 || W > 8192 || H < 1 || H > 8192 || !(Bpp == 8 || Bpp == 16 || Bpp == 24 || Bpp == 32))
            return Bad("fb: bad geometry");
        long Line = JsonMember(pValue, "line_length", 0);
        // 0 means not given. Otherwise a line must hold all its pixels, with bits rounded up to
        // whole bytes: 480 pixels at 16 bpp need at least 480 * 2 = 960 bytes.
        if (Line != 0 && (Line < W * ((Bpp + 7) / 8) || Line > 65536)) return Bad("fb: bad line_length");
        const json_t* pOrder = json_object_get(pValue, "order");
        if (pOrder != nullptr &&
            !(json_is_string(pOrder) && (std::strcmp(json_string_value(pOrder), "rgb") == 0 ||
                                         std::strcmp(json_string_value(pOrder), "bgr") == 0)))
            return Bad("fb: order is \"rgb\" or \"bgr\"");
    }
    json_object_foreach(json_object_get(pDesc, "gpio_exports"), pKey, pValue) {
        unsigned Number = 0;
        if (!ParseUnsigned(pKey, 159, &Number) || !GpioExportDirectionIsValid(pValue))
            return Bad("gpio_exports: use {\"pin\": \"in\" | \"out\" | \"low\" | \"high\"}");
    }
    size_t Index = 0;
    json_array_foreach(json_object_get(pDesc, "faults"), Index, pValue) {
        // ApplyDescription passes this string on without a test of its own, so a rule without one
        // has to be stopped here.
        if (!json_is_string(json_object_get(pValue, "device"))) return Bad("faults: each needs a \"device\"");
        // A rule with "corrupt" needs no errno. A rule with neither is valid and fails with EIO,
        // the default of ErrnoOf.
        if (json_object_get(pValue, "corrupt") == nullptr && ErrnoOf(json_object_get(pValue, "errno")) < 0)
            return Bad("faults: bad errno");
    }
    json_t* pAbsent = json_object_get(pDesc, "absent");
    if (pAbsent != nullptr && !json_is_array(pAbsent)) return Bad("absent: use a list of device paths");
    return false;
}

// Creates a chip from its description through the registry.
template <class T, class F>
std::shared_ptr<T> MakeChip(const std::map<std::string, F>& Factories, const json_t* pDesc,
                            const std::string& Where) {
    // Factories is the caller's copy of the registry map, so the factory runs without the registry
    // lock held.
    auto It = Factories.find(ModelOf(pDesc));
    std::shared_ptr<T> Chip = It == Factories.end() ? nullptr : It->second(pDesc);
    if (Chip == nullptr) {
        std::fprintf(stderr, "SIM BOARD : %s: model \"%s\" refused its description\n", Where.c_str(),
                     ModelOf(pDesc).c_str());
        return nullptr;
    }
    // The factory reads only what it needs to build the chip; this call hands the whole
    // description to the new chip. The result, which asks for a re-creation, means nothing for a
    // chip just made.
    Chip->UpdateFromJson(pDesc);
    return Chip;
}

// Brings one chip in line with its description: keep it when nothing
// changed, update it in place when the model can, re-create it otherwise. A
// chip not made yet only takes the new text; it is made on first use.
template <class T, class F, class K>
void SyncChip(std::map<K, std::shared_ptr<T>>& Chips, std::map<K, std::string>& FromJson,
              const std::map<std::string, F>& Factories, const K& Key, const json_t* pDesc,
              const std::string& Where) {
    std::string Text = Dumped(pDesc);
    auto Known = FromJson.find(Key);
    auto Chip = Chips.find(Key);
    // Also the way back for a refused chip: refusal erases it from both maps, so the next apply
    // stores its text again and ChipAt gets another try.
    if (Chip == Chips.end()) {
        FromJson[Key] = Text;
        return;
    }
    if (Known != FromJson.end()) {
        if (Known->second == Text) return;
        // Only the text was kept, so it is parsed again to learn the old model. If that fails,
        // pOld is null, which json_decref accepts, and the chip is made anew.
        json_t* pOld = json_loads(Known->second.c_str(), JSON_DECODE_ANY, nullptr);
        bool SameModel = pOld != nullptr && ModelOf(pOld) == ModelOf(pDesc);
        json_decref(pOld);
        // UpdateFromJson returns false when the chip took the change in place. If "die_temp_c"
        // goes from 38 to 39 the model is the same and the chip is asked; if "model" itself
        // changes, the chip is not asked and a new one is made.
        if (SameModel && !Chip->second->UpdateFromJson(pDesc)) {
            Known->second = Text;
            return;
        }
    }
    std::shared_ptr<T> New = MakeChip<T>(Factories, pDesc, Where);
    // The old chip goes as well, so it does not keep answering for a description that no longer
    // holds. Code still holding its shared_ptr keeps that object alive.
    if (New == nullptr) {
        Chips.erase(Key);
        FromJson.erase(Key);
        return;
    }
    Chips[Key] = New;
    FromJson[Key] = Text;
}

// The chip at Key: made now from its description when it was not yet.
template <class T, class F, class K, class W>
std::shared_ptr<T> ChipAt(std::map<K, std::shared_ptr<T>>& Chips, std::map<K, std::string>& FromJson,
                          std::map<std::string, F> Registry::*pFactories, const K& Key, W Where) {
    auto Chip = Chips.find(Key);
    if (Chip != Chips.end()) return Chip->second;
    // The text stays in FromJson after the chip is made, so a later SyncChip has something to
    // compare with. No entry means no chip is described at Key.
    auto Pending = FromJson.find(Key);
    if (Pending == FromJson.end()) return nullptr;
    // Copied under the lock and used after it is released, so a factory may itself call the
    // registry functions.
    std::map<std::string, F> Factories;
    {
        Registry& R = Models();
        std::lock_guard<std::mutex> Guard(R.Lock);
        Factories = R.*pFactories;
    }
    json_t* pDesc = json_loads(Pending->second.c_str(), JSON_DECODE_ANY, nullptr);
    std::shared_ptr<T> New = pDesc != nullptr ? MakeChip<T>(Factories, pDesc, Where(Key)) : nullptr;
    json_decref(pDesc);
    if (New == nullptr) {
        // Refused: nothing answers there until the description changes.
        FromJson.erase(Pending);
        return nullptr;
    }
    Chips[Key] = New;
    return New;
}

// For messages, such as "i2c bus 1 address 0x1a". The longest possible text is 37 characters, so
// the buffer cannot cut it.
std::string I2cWhere(const I2cKey& Key) {
    char Where[48];
    std::snprintf(Where, sizeof(Where), "i2c bus %u address 0x%02x", Key.first, Key.second);
    return Where;
}

std::string SpiWhere(const SpiKey& Key) {
    return "spi " + std::to_string(Key.first) + "." + std::to_string(Key.second);
}

}  // namespace

// Default stands in only for a missing or null value. A value that is there but cannot be read,
// such as 3.5, "12x" or an array, gives -1, so callers that must reject it need a range test. True
// and false read as 1 and 0, and "0x80" as 128.
long JsonNumber(const json_t* pValue, long Default) {
    if (pValue == nullptr || json_is_null(pValue)) return Default;
    if (json_is_integer(pValue)) return static_cast<long>(json_integer_value(pValue));
    if (json_is_true(pValue)) return 1;
    if (json_is_false(pValue)) return 0;
    if (json_is_string(pValue)) {
        const char* pText = json_string_value(pValue);
        char* pEnd = nullptr;
        errno = 0;
        long Value = std::strtol(pText, &pEnd, 0);
        // pEnd == pText catches a text with no digits, including an empty one. errno catches
        // overflow, which is why it was cleared first.
        if (pEnd == pText || *pEnd != '\0' || errno != 0) return -1;
        return Value;
    }
    return -1;
}

long JsonMember(const json_t* pObject, const char* pKey, long Default) {
    return JsonNumber(json_object_get(pObject, pKey), Default);
}

// An existing name is replaced. Chips already made are kept; those still waiting for first use get
// the new factory, since ChipAt reads the registry then. A new name must be registered before a
// description using it is applied, or Validate rejects it.
void RegisterChipModel(const std::string& Name, I2cChipFactory Factory) {
    Registry& R = Models();
    std::lock_guard<std::mutex> Guard(R.Lock);
    R.I2c[Name] = std::move(Factory);
}

void RegisterSpiChipModel(const std::string& Name, SpiChipFactory Factory) {
    Registry& R = Models();
    std::lock_guard<std::mutex> Guard(R.Lock);
    R.Spi[Name] = std::move(Factory);
}

// The listener is not called for the description already in force, only after later successful
// applies. Ids start at 1 and are not handed out again after removal.
int AddDescriptionListener(DescriptionListener Fn) {
    Registry& R = Models();
    std::lock_guard<std::mutex> Guard(R.Lock);
    int Id = R.NextListener++;
    R.Listeners[Id] = std::move(Fn);
    return Id;
}

// An unknown Id does nothing. ApplyDescription calls from a copy of the map, so a listener removed
// during a round of calls may still be called once more in that round.
void RemoveDescriptionListener(int Id) {
    Registry& R = Models();
    std::lock_guard<std::mutex> Guard(R.Lock);
    R.Listeners.erase(Id);
}

const char* DefaultDescriptionText() { return DefaultText; }

// Null removes a key, two objects merge key by key, and anything else, arrays included, replaces
// the old value whole. So {"i2c": {"0": {"0x68": null}}} takes out one chip and leaves the rest of
// the bus. Keys match as text: an overlay must spell an address as the base does, as "0x3E" would
// stand beside "0x3e", not change it.
void MergeJson(json_t* pBase, const json_t* pOverlay) {
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    json_object_foreach(const_cast<json_t*>(pOverlay), pKey, pValue) {
        json_t* pOld = json_object_get(pBase, pKey);
        if (json_is_null(pValue)) {
            json_object_del(pBase, pKey);
        } else if (json_is_object(pValue) && json_is_object(pOld)) {
            MergeJson(pOld, pValue);
        } else {
            // The deep copy lets the caller release pOverlay afterwards and keeps later merges
            // into pBase from changing it. json_object_set_new takes over the copy's reference.
            json_object_set_new(pBase, pKey, json_deep_copy(pValue));
        }
    }
}

// Returns a new reference that the caller must release, or nullptr with *pError set. The file is
// an overlay: without "base" it is merged over the built-in unit, and with "empty" it has to
// describe the whole board.
json_t* ReadDescriptionFile(const std::string& Path, std::string* pError) {
    json_error_t Error;
    json_t* pFile = json_load_file(Path.c_str(), 0, &Error);
    if (pFile == nullptr) {
        *pError = Path + ":" + std::to_string(Error.line) + ": " + Error.text;
        return nullptr;
    }
    if (!json_is_object(pFile)) {
        json_decref(pFile);
        *pError = Path + ": not a JSON object";
        return nullptr;
    }
    const json_t* pBase = json_object_get(pFile, "base");
    json_t* pOut = nullptr;
    if (pBase == nullptr ||
        (json_is_string(pBase) && std::strcmp(json_string_value(pBase), "default") == 0)) {
        // Parsed afresh on each call, so the merge below changes a private tree and the default
        // stays whole.
        pOut = json_loads(DefaultText, 0, nullptr);
    } else if (json_is_string(pBase) && std::strcmp(json_string_value(pBase), "empty") == 0) {
        pOut = json_object();
    } else {
        json_decref(pFile);
        *pError = Path + ": \"base\" must be \"default\" or \"empty\"";
        return nullptr;
    }
    // "base" only steers the merge; removed here, it does not become part of the board's
    // description.
    json_object_del(pFile, "base");
    MergeJson(pOut, pFile);
    json_decref(pFile);
    return pOut;
}

// Returns true on failure, and then the board is untouched, because validation comes first.
// Callers hold the board's Lock. pNew stays the caller's to release; the board takes its own
// reference. With Incremental false the comparison is against an empty object, so all described
// input levels are written and a given fault list is armed.
bool ApplyDescription(Board::Impl& B, json_t* pNew, bool Incremental, std::string* pError) {
    if (Validate(pNew, pError)) return true;
    json_t* pEmpty = json_object();
    const json_t* pOld = Incremental && B.pDescription != nullptr ? B.pDescription : pEmpty;
    Registry& R = Models();
    std::map<std::string, I2cChipFactory> I2cFactories;
    std::map<std::string, SpiChipFactory> SpiFactories;
    {
        std::lock_guard<std::mutex> Guard(R.Lock);
        I2cFactories = R.I2c;
        SpiFactories = R.Spi;
    }

    // Devices that exist: rebuilt from the description.
    B.Present.clear();
    B.Absent.clear();
    B.Claimed.clear();
    B.SerialPorts.clear();
    B.FrameBuffers.clear();
    const char* pKey = nullptr;
    json_t* pValue = nullptr;
    // Collects the keys the new description wants. Whatever is in I2cFromJson but not here is
    // removed after the loop.
    std::set<I2cKey> WantI2c;
    json_object_foreach(json_object_get(pNew, "i2c"), pKey, pValue) {
        unsigned Bus = 0;
        // Results of the parse helpers are not tested from here on, since Validate has accepted
        // the same keys with the same limits.
        ParseUnsigned(pKey, 255, &Bus);
        B.Present.insert(I2cPath(Bus));
        const char* pAddr = nullptr;
        json_t* pChip = nullptr;
        json_object_foreach(pValue, pAddr, pChip) {
            unsigned Address = 0;
            ParseUnsigned(pAddr, 0x7f, &Address);
            // A chip with "present": false stays out of WantI2c, so the sweep below drops it,
            // while the bus itself remains present.
            if (!json_is_object(pChip) || !ChipPresent(pChip)) continue;
            WantI2c.insert({Bus, Address});
            SyncChip(B.I2cChips, B.I2cFromJson, I2cFactories, I2cKey{Bus, Address}, pChip,
                     I2cWhere({Bus, Address}));
        }
    }
    // Walking the texts is enough to find the chips too, because a made chip keeps its entry
    // there. The chip is erased first, while It->first is still valid.
    for (auto It = B.I2cFromJson.begin(); It != B.I2cFromJson.end();) {
        if (WantI2c.count(It->first) == 0) {
            B.I2cChips.erase(It->first);
            It = B.I2cFromJson.erase(It);
        } else {
            ++It;
        }
    }
    std::set<SpiKey> WantSpi;
    json_object_foreach(json_object_get(pNew, "spi"), pKey, pValue) {
        unsigned Bus = 0;
        unsigned Cs = 0;
        ParseSpiKey(pKey, &Bus, &Cs);
        // A null entry removes the device itself, whereas an entry without a model keeps the path
        // present.
        if (json_is_null(pValue)) continue;
        B.Present.insert(SpiPath(Bus, Cs));
        // A chip select without a model is there with nothing answering.
        if (json_object_get(pValue, "model") == nullptr || !ChipPresent(pValue)) continue;
        WantSpi.insert({Bus, Cs});
        SyncChip(B.SpiChips, B.SpiFromJson, SpiFactories, SpiKey{Bus, Cs}, pValue,
                 "spi " + std::string(pKey));
    }
    for (auto It = B.SpiFromJson.begin(); It != B.SpiFromJson.end();) {
        if (WantSpi.count(It->first) == 0) {
            B.SpiChips.erase(It->first);
            It = B.SpiFromJson.erase(It);
        } else {
            ++It;
        }
    }
    json_object_foreach(json_object_get(pNew, "claimed"), pKey, pValue) {
        unsigned Bus = 0;
        ParseUnsigned(pKey, 255, &Bus);
        size_t i = 0;
        json_t* pAddr = nullptr;
        json_array_foreach(pValue, i, pAddr)
            B.Claimed.insert({Bus, static_cast<unsigned>(JsonNumber(pAddr, 0))});
    }
    size_t Index = 0;
    json_array_foreach(json_object_get(pNew, "absent"), Index, pValue) {
        if (json_is_string(pValue)) B.Absent.insert(json_string_value(pValue));
    }
    json_object_foreach(json_object_get(pNew, "serial"), pKey, pValue) {
        unsigned Number = 0;
        ParseUnsigned(pKey, 255, &Number);
        if (json_is_string(pValue)) B.SerialPorts[Number] = json_string_value(pValue);
    }
    json_object_foreach(json_object_get(pNew, "fb"), pKey, pValue) {
        unsigned Number = 0;
        ParseUnsigned(pKey, 31, &Number);
        if (json_is_null(pValue)) continue;
        B.FrameBuffers[Number] = FbGeometry{static_cast<unsigned>(JsonMember(pValue, "width", 480)),
                                            static_cast<unsigned>(JsonMember(pValue, "height", 272)),
                                            static_cast<unsigned>(JsonMember(pValue, "bpp", 16))};
        const json_t* pOrder = json_object_get(pValue, "order");
        B.FrameBuffers[Number].Bgr =
            json_is_string(pOrder) && std::strcmp(json_string_value(pOrder), "bgr") == 0;
        // 0 when the description gives no line length.
        B.FrameBuffers[Number].Line = static_cast<unsigned>(JsonMember(pValue, "line_length", 0));
    }
    // Input levels: only those that changed, so levels set since (by a chip
    // or a test) are not thrown back.
    const json_t* pOldGpio = json_object_get(pOld, "gpio");
    // Walks only the new pins, so a pin dropped from the description keeps its last level.
    json_object_foreach(json_object_get(pNew, "gpio"), pKey, pValue) {
        unsigned Number = 0;
        ParseUnsigned(pKey, 4095, &Number);
        // With "44": 1 in both descriptions the pin is skipped; changed to 0, it is written.
        // json_equal is false against null, so a pin without an old entry is written too.
        if (json_equal(pValue, json_object_get(pOldGpio, pKey))) continue;
        B.GpioInputs[Number] = JsonNumber(pValue, 0) > 0;
        B.WriteGpioValue(Number, B.GpioInputs[Number]);
    }
    // Lines the platform exports at boot; a line already exported keeps its state.
    GpioApplyExports(B, json_object_get(pNew, "gpio_exports"));
    // Faults: armed again only when the list changed.
    const json_t* pFaults = json_object_get(pNew, "faults");
    // The test for null is needed because json_equal also gives false then. A missing list leaves
    // the armed rules alone, while an empty list clears them.
    if (!json_equal(const_cast<json_t*>(pFaults), json_object_get(pOld, "faults")) && pFaults != nullptr) {
        B.Failures.clear();
        B.Corruptions.clear();
        json_array_foreach(pFaults, Index, pValue) {
            FaultRule Rule;
            Rule.Device = json_string_value(json_object_get(pValue, "device"));
            Rule.Address = static_cast<int>(JsonMember(pValue, "address", -1));
            Rule.Count = static_cast<int>(JsonMember(pValue, "count", 1));
            // A count of 0 or less, including the -1 of an unreadable value, drops the rule.
            if (Rule.Count <= 0) continue;
            if (json_object_get(pValue, "corrupt") != nullptr) {
                // A null "corrupt" takes 0xFF. The cast keeps the low 8 bits, so 0 and 256 both
                // give 0 and add no rule.
                Rule.Mask = static_cast<uint8_t>(JsonMember(pValue, "corrupt", 0xFF));
                if (Rule.Mask != 0) B.Corruptions.push_back(Rule);
            } else {
                Rule.Errno = ErrnoOf(json_object_get(pValue, "errno"));
                B.Failures.push_back(Rule);
            }
        }
    }
    json_decref(pEmpty);
    // Comes after the comparisons above, because pOld points into the description released here.
    // The new reference is taken before the old one is dropped, and applying the tree already in
    // force changes no count.
    if (B.pDescription != pNew) {
        json_incref(pNew);
        if (B.pDescription != nullptr) json_decref(B.pDescription);
        B.pDescription = pNew;
    }
    // Called from a copy, so a listener can add or remove listeners without blocking on the
    // registry lock.
    std::map<int, DescriptionListener> Listeners;
    {
        std::lock_guard<std::mutex> Guard(R.Lock);
        Listeners = R.Listeners;
    }
    // The listener borrows the pointer; one that keeps it past the call must take its own
    // reference.
    for (auto& L : Listeners) L.second(B.pDescription);
    return false;
}

// Size and times alone could miss a file renamed into place, which the inode shows. The change
// time also moves when a tool sets the modification time back.
bool Board::Impl::WatchStamp::operator==(const WatchStamp& O) const {
    return Exists == O.Exists && Dev == O.Dev && Ino == O.Ino && Size == O.Size &&
           Mtime.tv_sec == O.Mtime.tv_sec && Mtime.tv_nsec == O.Mtime.tv_nsec &&
           Ctime.tv_sec == O.Ctime.tv_sec && Ctime.tv_nsec == O.Ctime.tv_nsec;
}

// A missing file gives the untouched default stamp, so deleting or creating the file shows as a
// difference like any edit.
Board::Impl::WatchStamp Board::Impl::StampNow() const {
    WatchStamp Out;
    struct stat St;
    if (WatchPath.empty() || ::stat(WatchPath.c_str(), &St) != 0) return Out;
    Out.Exists = true;
    Out.Dev = St.st_dev;
    Out.Ino = St.st_ino;
    Out.Size = St.st_size;
    Out.Mtime = St.st_mtim;
    Out.Ctime = St.st_ctim;
    return Out;
}

// Watches the folder, not the file: many editors save by renaming a new file over the old one, and
// a watch on the old inode would see nothing after that. It also works before the file exists.
void Board::Impl::StartWatch(const std::string& Path) {
    WatchPath = Path;
    size_t Slash = Path.rfind('/');
    // "board.json" gives ".", "/board.json" gives "/", and "/a/b/board.json" gives "/a/b".
    std::string Dir = Slash == std::string::npos ? "." : Path.substr(0, Slash == 0 ? 1 : Slash);
    // The watch covers the whole folder and DrainWatchEvents filters by WatchPath, so another file
    // in the same folder needs no new descriptor.
    if (WatchFd >= 0 && Dir == WatchDir) return;
    if (WatchFd >= 0) ::close(WatchFd);
    WatchDir = Dir;
    WatchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (WatchFd < 0) return;  // the stamp alone, looked at every 100 ms
    if (::inotify_add_watch(WatchFd, Dir.c_str(),
                            IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                IN_ATTRIB) < 0) {
        ::close(WatchFd);
        WatchFd = -1;
    }
}

// Only sets WatchDirty; CheckWatch acts on it and clears it. The descriptor is non-blocking, so
// the read loop ends once the queue is empty.
void Board::Impl::DrainWatchEvents() {
    if (WatchFd < 0 || WatchPath.empty()) return;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    std::string Name = WatchPath.substr(WatchPath.rfind('/') + 1);
    alignas(struct inotify_event) char Buffer[4096];
    for (;;) {
        ssize_t Got = ::read(WatchFd, Buffer, sizeof(Buffer));
        if (Got <= 0) return;
        // Events vary in length: each is a header followed by len bytes of name, padded with zero
        // bytes. The step at the end of the loop must add both.
        for (ssize_t At = 0; At + static_cast<ssize_t>(sizeof(struct inotify_event)) <= Got;) {
            const struct inotify_event* pEvent = reinterpret_cast<const struct inotify_event*>(Buffer + At);
            // After a queue overflow events are lost, so the file is taken as changed. Events for
            // other names in the folder are ignored.
            if ((pEvent->mask & IN_Q_OVERFLOW) != 0 ||
                (pEvent->len > 0 && std::strncmp(pEvent->name, Name.c_str(), pEvent->len) == 0 &&
                 std::strlen(pEvent->name) == Name.size())) {
                WatchDirty = true;
            }
            At += static_cast<ssize_t>(sizeof(struct inotify_event) + pEvent->len);
        }
    }
}

// Returns true only when a new description was applied; no change and a failed read both give
// false. Callers hold Lock. The flag and the stamp back each other up: an event may come without a
// visible stamp change, and the stamp works without inotify.
bool Board::Impl::CheckWatch(const WatchStamp* pForced) {
    if (WatchPath.empty()) return false;
    if (pForced != nullptr) {
        // Only records the stamp of what was just loaded, without reading anything.
        Seen = *pForced;
        return false;
    }
    DrainWatchEvents();
    WatchStamp Now = StampNow();
    if (!WatchDirty && Now == Seen) return false;
    // Noted before the read: a write during it is seen on the next look.
    WatchDirty = false;
    Seen = Now;
    std::string Error;
    // A deleted file brings back the built-in unit.
    json_t* pNew = Now.Exists ? ReadDescriptionFile(WatchPath, &Error) : json_loads(DefaultText, 0, nullptr);
    if (pNew == nullptr) {
        // Half-written files come back with the next change.
        std::fprintf(stderr, "SIM BOARD : %s\n", Error.c_str());
        // The board stays as it was. Seen is already updated, so the same bad file is reported
        // once and not read again until it changes.
        return false;
    }
    bool Failed = ApplyDescription(*this, pNew, true, &Error);
    json_decref(pNew);
    if (Failed) {
        std::fprintf(stderr, "SIM BOARD : %s: %s\n", WatchPath.c_str(), Error.c_str());
        return false;
    }
    return true;
}

// Made to be called often: events are read at most once per millisecond and the stamp is taken at
// most every 100 ms, apart from looks that an event brings forward.
void Board::Impl::PollDescription() {
    std::lock_guard<std::recursive_mutex> Guard(Lock);
    if (WatchPath.empty()) return;
    uint64_t Now = RealMonotonicNs();
    // Events are one cheap read; the stamp, for a folder inotify cannot
    // watch, every 100 ms.
    if (WatchFd >= 0 && Now - LastEventCheckNs >= 1000000ull) {
        LastEventCheckNs = Now;
        DrainWatchEvents();
    }
    // LastCheckNs is 0 until the first look, which is therefore always due.
    bool StampDue = LastCheckNs == 0 || Now - LastCheckNs >= 100000000ull;
    // An event goes straight on to CheckWatch without waiting for the 100 ms.
    if (!StampDue && !WatchDirty) return;
    if (StampDue) LastCheckNs = Now;
    CheckWatch();
}

// Drops whatever the board held and applies the built-in unit in full. A default text that does
// not parse or validate is a programming error, hence the checks instead of a return value.
void Board::LoadDefault() {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->ClearBoard();
    pImpl->Loaded = true;
    json_t* pDesc = json_loads(DefaultText, 0, nullptr);
    std::string Error;
    SIM_CHECK(pDesc != nullptr);
    SIM_CHECK(!ApplyDescription(*pImpl, pDesc, false, &Error));
    json_decref(pDesc);
}

// Returns true on failure. StartWatch has set WatchPath by then, so a file corrected later is
// picked up by CheckWatch without another call.
bool Board::LoadJson(const std::string& Path) {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    // Watched from before the read, so a change made meanwhile is not lost.
    pImpl->StartWatch(Path);
    Impl::WatchStamp Before = pImpl->StampNow();
    std::string Error;
    json_t* pDesc = ReadDescriptionFile(Path, &Error);
    // Checked before clearing, so a bad file leaves the board as it was.
    if (pDesc == nullptr || Validate(pDesc, &Error)) {
        std::fprintf(stderr, "SIM BOARD : %s: %s\n", Path.c_str(), Error.c_str());
        json_decref(pDesc);
        return true;
    }
    pImpl->ClearBoard();
    pImpl->Loaded = true;
    // The result needs no test: the same tree has just passed Validate, and the registry only ever
    // gains models.
    ApplyDescription(*pImpl, pDesc, false, &Error);
    json_decref(pDesc);
    pImpl->WatchPath = Path;
    // Records the stamp taken before the read, so a write since then differs from it and is loaded
    // on the next look.
    pImpl->CheckWatch(&Before);
    return false;
}

// Looks at once, without the time limits of PollDescription. True means a changed description is
// now in force.
bool Board::ReloadIfChanged() {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    return pImpl->CheckWatch();
}

// Takes no lock itself, though it may add to I2cChips or erase from I2cFromJson, so the caller
// must hold Lock. Returns nullptr where no chip is described or its description was refused.
std::shared_ptr<I2cChip> Board::Impl::I2cChipAt(const I2cKey& Key) {
    return ChipAt(I2cChips, I2cFromJson, &Registry::I2c, Key, I2cWhere);
}

std::shared_ptr<SpiChip> Board::Impl::SpiChipAt(const SpiKey& Key) {
    return ChipAt(SpiChips, SpiFromJson, &Registry::Spi, Key, SpiWhere);
}

// Gives the merged description in force, default entries included, not the text of the file.
// Sorted keys keep the output the same for equal descriptions.
std::string Board::DescriptionJson() {
    std::lock_guard<std::recursive_mutex> Guard(pImpl->Lock);
    pImpl->EnsureLoaded();
    if (pImpl->pDescription == nullptr) return "{}";
    char* pText = json_dumps(pImpl->pDescription, JSON_INDENT(2) | JSON_SORT_KEYS);
    std::string Out = pText != nullptr ? pText : "{}";
    // json_dumps returns a malloc'd buffer that the caller must free; free accepts the null of a
    // failed dump.
    std::free(pText);
    return Out;
}

}  // namespace Sim
