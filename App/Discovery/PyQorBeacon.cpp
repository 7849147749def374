// Python module qorbeacon: finds the units on the management network, reports
// this unit's management-port settings and changes them on another unit or
// on this one. Network waits run with the interpreter released.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <czmq.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "BeaconRecords.h"
#include "Discover.h"
#include "NetSettings.h"
#include "Platform/Platform.h"
#include "UnitInfo.h"

namespace {

// Replaced when the settings are meant for this unit itself.
const char INTERFACES_FILE[] = "/etc/network/interfaces";

// One own record for the module; calls are one at a time.
std::mutex CallLock;
// Touched only inside Released, under CallLock. Anything needed afterwards is copied out first.
netinfo_t OwnRecord;

// Runs Op with the interpreter released and the module's lock held.
template <class F>
void Released(F Op) {
    // The interpreter is let go before the lock is taken, and the lock is freed before the
    // interpreter is taken back. Otherwise one thread could hold the interpreter while waiting for
    // the lock, and the lock's owner could wait for the interpreter. Op must not touch Python
    // objects.
    PyThreadState* pState = PyEval_SaveThread();
    {
        std::lock_guard<std::mutex> Guard(CallLock);
        Op();
        std::fflush(stdout);
    }
    PyEval_RestoreThread(pState);
}

void Say(const char* pLine) {
    std::printf("%s\n", pLine);
    // Flushed at once, so the line shows before a long network wait even when output is buffered.
    std::fflush(stdout);
}

// A record field as a Python text; bytes that are not UTF-8 become U+FFFD.
PyObject* Text(const std::string& Field) {
    // Null on failure, with the Python error set; Dict accepts that and passes the failure on.
    return PyUnicode_DecodeUTF8(Field.data(), static_cast<Py_ssize_t>(Field.size()), "replace");
}

// Builds a dict from key/value pairs, taking the values' references.
PyObject* Dict(std::initializer_list<std::pair<const char*, PyObject*>> Items) {
    PyObject* pDict = PyDict_New();
    bool Failed = pDict == nullptr;
    for (const auto& Item : Items) {
        // A null value means its creation failed. The same test lets a failed inner dict fail the
        // outer one.
        if (!Failed && (Item.second == nullptr || PyDict_SetItemString(pDict, Item.first, Item.second) < 0))
            Failed = true;
        // The dict holds its own reference, so ours is dropped here. The loop runs on after a
        // failure because the remaining values still have to be released.
        Py_XDECREF(Item.second);
    }
    if (Failed) {
        Py_XDECREF(pDict);
        return nullptr;
    }
    return pDict;
}

// The values are created while the argument list is built, and Dict releases them all if one
// fails. "name" comes from unit_name, not from the record's field called name.
PyObject* UnitDict(const netinfo_t& R) {
    return Dict({{"model", Text(FIELD_TEXT(R, model))},
                 {"name", Text(FIELD_TEXT(R, unit_name))},
                 {"mac", Text(FIELD_TEXT(R, macaddr))},
                 {"serial", Text(FIELD_TEXT(R, serial))},
                 {"self", PyLong_FromLong(R.self)},
                 {"firmware", Dict({{"version", Text(FIELD_TEXT(R, fwver))}})},
                 {"network", Dict({{"ipaddr", Text(FIELD_TEXT(R, ifaaddr))},
                                   {"mask", Text(FIELD_TEXT(R, maskaddr))},
                                   {"gw", Text(FIELD_TEXT(R, gateway))},
                                   {"dns", Text(FIELD_TEXT(R, dnsserver))},
                                   {"dhcp", PyLong_FromLong(R.dhcp)}})}});
}

// An unsigned 16-bit argument; out of range is an error, not a wrap.
bool Unsigned16(PyObject* pValue, const char* pName, unsigned* pOut) {
    // PyLong_AsLong returns -1 both for an error and for a real -1, so the error state decides. A
    // real -1 falls to the range check. Without that check 70000 would become 4464 in 16 bits.
    long Value = PyLong_AsLong(pValue);
    if (Value == -1 && PyErr_Occurred()) return false;
    if (Value < 0 || Value > 65535) {
        PyErr_Format(PyExc_ValueError, "%s must be 0 to 65535", pName);
        return false;
    }
    *pOut = static_cast<unsigned>(Value);
    return true;
}

// A text member of the config dict: missing or None is empty; at most
// NET_TEXT_MAX characters.
bool ConfigText(PyObject* pConfig, const char* pKey, std::string* pOut) {
    PyObject* pValue = PyDict_GetItemString(pConfig, pKey);  // borrowed
    // Cleared first, so a missing key and None both leave an empty text.
    pOut->clear();
    if (pValue == nullptr || pValue == Py_None) return true;
    if (!PyUnicode_Check(pValue)) {
        PyErr_Format(PyExc_TypeError, "config \"%s\" must be a str", pKey);
        return false;
    }
    Py_ssize_t Length = 0;
    // The buffer belongs to the str object, so it is copied below. Length counts UTF-8 bytes.
    const char* pText = PyUnicode_AsUTF8AndSize(pValue, &Length);
    if (pText == nullptr) return false;
    if (Length > static_cast<Py_ssize_t>(NET_TEXT_MAX)) {
        PyErr_Format(PyExc_ValueError, "config \"%s\" is longer than %d characters", pKey, int(NET_TEXT_MAX));
        return false;
    }
    // Assigning by length keeps an embedded NUL instead of cutting the text there; the
    // digits-and-dots check of static settings then refuses it.
    pOut->assign(pText, static_cast<size_t>(Length));
    return true;
}

PyObject* ReturnDiscovery(PyObject*, PyObject* pArgs, PyObject* pKw) {
    static const char* Keywords[] = {"timeout_ms", "include_self", nullptr};
    PyObject* pTimeout = nullptr;
    PyObject* pSelf = nullptr;
    // "O!" requires an int for both arguments, and those after "|" may be left out. The text after
    // the colon is the function name used in error messages.
    if (!PyArg_ParseTupleAndKeywords(pArgs, pKw, "O!|O!:qor_return_discovery", const_cast<char**>(Keywords),
                                     &PyLong_Type, &pTimeout, &PyLong_Type, &pSelf))
        return nullptr;
    unsigned TimeoutMs = 0;
    unsigned IncludeSelf = 0;
    if (!Unsigned16(pTimeout, "timeout_ms", &TimeoutMs)) return nullptr;
    // When the argument is left out, IncludeSelf stays 0.
    if (pSelf != nullptr && !Unsigned16(pSelf, "include_self", &IncludeSelf)) return nullptr;
    Say("Discover  : Discover called.");
    std::vector<netinfo_t> Found;
    Released([&] {
        // Read again on each call, so changes to this unit since the last call show up.
        FillOwnRecord(&OwnRecord);
        beacon_t Beacon;
        // The record is sent whole, padding and unused fields included, so it must not hold stack
        // leftovers.
        std::memset(&Beacon, 0, sizeof(Beacon));
        Beacon.discovery = 1;
        SetField(Beacon.version, sizeof(Beacon.version), RECORD_VERSION);
        SetField(Beacon.initial, sizeof(Beacon.initial), BEACON_INITIAL);
        // Only the value 1 adds this unit; other accepted values act like 0.
        Found = DiscoverExchange(Beacon, TimeoutMs, IncludeSelf == 1, &OwnRecord);
    });
    PyObject* pList = PyList_New(0);
    for (size_t i = 0; pList != nullptr && i < Found.size(); ++i) {
        PyObject* pUnit = UnitDict(Found[i]);
        // Py_CLEAR sets the list to null, which ends the loop and returns the pending error to
        // Python.
        if (pUnit == nullptr || PyList_Append(pList, pUnit) < 0) Py_CLEAR(pList);
        // PyList_Append took its own reference, so ours is dropped. A null pUnit is allowed here.
        Py_XDECREF(pUnit);
    }
    return pList;
}

// All arguments are checked with the interpreter held, before anything is printed, sent or
// written. A bad argument therefore raises an error and changes nothing.
PyObject* SetNetworkConfig(PyObject*, PyObject* pArgs) {
    PyObject* pMac = nullptr;
    PyObject* pConfig = nullptr;
    int AckWaitMs = 0;
    if (!PyArg_ParseTuple(pArgs, "UO!i:qor_set_network_config", &pMac, &PyDict_Type, &pConfig, &AckWaitMs))
        return nullptr;
    Py_ssize_t MacLength = 0;
    const char* pMacText = PyUnicode_AsUTF8AndSize(pMac, &MacLength);
    if (pMacText == nullptr) return nullptr;
    // Copied by length, so a NUL inside the text is refused by MacTextIsValid and does not shorten
    // it.
    std::string Mac(pMacText, static_cast<size_t>(MacLength));
    if (!MacTextIsValid(Mac)) {
        PyErr_SetString(PyExc_ValueError, "mac must be six hexadecimal bytes separated by colons");
        return nullptr;
    }
    if (AckWaitMs < 0 || AckWaitMs > 65535) {
        PyErr_SetString(PyExc_ValueError, "ack_wait_timeout_ms must be 0 to 65535");
        return nullptr;
    }
    // Checked by hand because "dhcp" has no default: a missing key must not silently select static
    // settings.
    PyObject* pDhcp = PyDict_GetItemString(pConfig, "dhcp");  // borrowed
    if (pDhcp == nullptr || !PyLong_Check(pDhcp)) {
        PyErr_SetString(PyExc_TypeError, "config needs \"dhcp\" as an int");
        return nullptr;
    }
    long Dhcp = PyLong_AsLong(pDhcp);
    if (Dhcp == -1 && PyErr_Occurred()) return nullptr;
    NetConfig_s Config;
    Config.Dhcp = Dhcp != 0;
    if (!ConfigText(pConfig, "ipaddr", &Config.Ip) || !ConfigText(pConfig, "mask", &Config.Mask) ||
        !ConfigText(pConfig, "gw", &Config.Gateway) || !ConfigText(pConfig, "dns_server", &Config.Dns))
        return nullptr;
    // Drops addresses given along with DHCP, so they are neither checked, printed nor sent.
    if (Config.Dhcp) Config = NetConfig_s{"", "", "", "", true};
    std::string Problem = NetConfigProblem(Config);
    if (!Problem.empty()) {
        PyErr_SetString(PyExc_ValueError, Problem.c_str());
        return nullptr;
    }
    Say("Discover  : py_set_network called.");
    Released([&] {
        // Needed here for this unit's MAC address, which decides between the two ways below.
        FillOwnRecord(&OwnRecord);
        std::printf("Discover  : mac=%s, dhcp=%ld, addr=%s, mask=%s, gw=%s, dns=%s\n", Mac.c_str(), Dhcp,
                    Config.Ip.c_str(), Config.Mask.c_str(), Config.Gateway.c_str(), Config.Dns.c_str());
        // The texts must be equal, letter case included, for the settings to be applied locally.
        if (Mac != FIELD_TEXT(OwnRecord, macaddr)) {
            std::printf("Discover  : setting via network\n");
            beacon_t Beacon;
            std::memset(&Beacon, 0, sizeof(Beacon));
            Beacon.discovery = 0;
            Beacon.change_ip = 1;
            // Names the unit the settings are for, as the beacon itself is a broadcast.
            SetField(Beacon.macaddr, sizeof(Beacon.macaddr), Mac.c_str());
            SetField(Beacon.version, sizeof(Beacon.version), RECORD_VERSION);
            SetField(Beacon.initial, sizeof(Beacon.initial), BEACON_INITIAL);
            FillNetworkRecord(Config, &Beacon.netsettings);
            // With discovery 0 the returned list is empty, so it is dropped; the call sends the
            // beacon and prints the answers. A wait of 200 ms ends after five quiet rounds, about
            // 1 second.
            DiscoverExchange(Beacon, static_cast<unsigned>(AckWaitMs), false, &OwnRecord);
        } else {
            std::printf("Discover  : setting via self\n");
            // True means failure, so the reboot follows a complete write only. The reboot is what
            // brings the new file into use.
            if (!WriteInterfacesFile(INTERFACES_FILE, Config)) {
                ::sync();
                Platform::System("reboot");
            }
        }
    });
    Py_RETURN_TRUE;
}

PyObject* GetNetworkConfig(PyObject*, PyObject*) {
    Say("Discover  : py_get_network called.");
    netinfo_t R;
    Released([&] {
        FillOwnRecord(&OwnRecord);
        // Copied under the lock, because the dict is built after it is freed and another call
        // could then be refilling OwnRecord.
        R = OwnRecord;
    });
    PyObject* pEntry = Dict({{"model", Text(FIELD_TEXT(R, model))},
                             {"name", Text(FIELD_TEXT(R, unit_name))},
                             {"mac", Text(FIELD_TEXT(R, macaddr))},
                             {"ipaddr", Text(FIELD_TEXT(R, ifaaddr))},
                             {"mask", Text(FIELD_TEXT(R, maskaddr))},
                             {"gw", Text(FIELD_TEXT(R, gateway))},
                             {"dns", Text(FIELD_TEXT(R, dnsserver))},
                             {"dhcp", PyLong_FromLong(R.dhcp)}});
    // The values are already released by Dict at this point, so nothing is left to free.
    if (pEntry == nullptr) return nullptr;
    PyObject* pList = PyList_New(1);
    if (pList == nullptr) {
        Py_DECREF(pEntry);
        return nullptr;
    }
    // PyList_SET_ITEM takes over the reference to pEntry, so there is no release afterwards.
    PyList_SET_ITEM(pList, 0, pEntry);
    return pList;
}

// ReturnDiscovery takes a third parameter for keywords, so its pointer is cast, and METH_KEYWORDS
// makes the interpreter pass all three. The table must live as long as the module and ends with
// the null entry.
PyMethodDef Methods[] = {
    {"qor_return_discovery", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ReturnDiscovery)),
     METH_VARARGS | METH_KEYWORDS, "return all discoverd units."},
    {"qor_set_network_config", SetNetworkConfig, METH_VARARGS, "set the management port configuration."},
    {"qor_get_network_config", GetNetworkConfig, METH_NOARGS, "get the management port configuration."},
    {nullptr, nullptr, 0, nullptr},
};

// The size -1 says that the module keeps its state in globals, here OwnRecord and CallLock, and
// cannot be set up once per sub-interpreter.
PyModuleDef Module = {PyModuleDef_HEAD_INIT,
                      "qorbeacon",
                      "Unit discovery and management-port settings",
                      -1,
                      Methods,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

}  // namespace

// The import system looks for PyInit_ followed by the module's name, so the two must change
// together.
PyMODINIT_FUNC PyInit_qorbeacon(void) {
    // The interpreter keeps its own signal handling.
    zsys_handler_set(nullptr);
    return PyModule_Create(&Module);
}
