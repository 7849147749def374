// Python module pysfpprobe: kept so that older scripts still import it. The
// SFP cages are reported by the hardware manager's versions message now.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdio>

namespace {

PyObject* SfpDiscovery(PyObject*, PyObject*) {
    std::printf("PY SFP DISCOVER NO LONGER SUPPORTED! \n");
    std::fflush(stdout);
    return PyList_New(0);
}

PyMethodDef Methods[] = {
    {"qORplugin_sfp_discovery", SfpDiscovery, METH_NOARGS, "return populated sfps."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef Module = {PyModuleDef_HEAD_INIT,
                      "pysfpprobe",
                      "Retired SFP report",
                      -1,
                      Methods,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_pysfpprobe(void) {
    std::printf("pysfpprobe NO LONGER SUPPORTED! \n");
    std::fflush(stdout);
    return PyModule_Create(&Module);
}
