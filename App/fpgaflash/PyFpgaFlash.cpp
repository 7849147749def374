// Python module pyfpgaflash: the configuration-flash operations for the
// unit's update scripts. Every operation runs with the interpreter released,
// so a long erase does not stop the caller's other threads.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "FpgaFlash.h"

namespace {

// One object for the whole process, created on first use and never deleted, so its destructor does
// not run at exit. All module functions share its descriptors and its mutex.
cFpgaFlash& Flash() {
    static cFpgaFlash* pFlash = new cFpgaFlash();
    return *pFlash;
}

// Runs Op without the interpreter lock; its C output is flushed before the
// caller's Python output can follow it.
template <class F>
int Released(F Op) {
    // Op must not touch Python objects or call the Python API, since the interpreter lock is not
    // held. A thread waiting for the flash's mutex waits here without that lock, so the thread
    // that holds the mutex can still get back into Python.
    PyThreadState* pState = PyEval_SaveThread();
    int Rc = Op();
    std::fflush(stdout);
    PyEval_RestoreThread(pState);
    return Rc;
}

// A path argument as file-system bytes (the file-system encoding and its
// error handler), bounded to a path's length.
bool PathArgument(PyObject* pBytes, const char** ppPath) {
    // The macros do not check the type, so pBytes must be a bytes object. The pointer handed out
    // lies inside it and is valid only while the caller keeps its reference.
    Py_ssize_t Length = PyBytes_GET_SIZE(pBytes);
    // PATH_MAX counts the terminating zero, so the longest accepted path has PATH_MAX - 1 bytes.
    // The Python error is set here, and the caller only has to return null.
    if (Length == 0 || Length >= PATH_MAX) {
        PyErr_SetString(PyExc_ValueError, "path is empty or too long");
        return false;
    }
    *ppPath = PyBytes_AS_STRING(pBytes);
    return true;
}

PyObject* DevOpen(PyObject*, PyObject*) {
    int Rc = Released([] { return Flash().DevOpen(); });
    // Only -1 becomes an exception, built from the errno that DevOpen preserved. Other codes, such
    // as FR_NO_PROGRESS_FILE, come back as plain integers.
    if (Rc == -1) return PyErr_SetFromErrnoWithFilename(PyExc_OSError, "/dev/spidev2.1");
    return PyLong_FromLong(Rc);
}

PyObject* DevClose(PyObject*, PyObject*) {
    return PyLong_FromLong(Released([] { return Flash().DevClose(); }));
}

PyObject* DevId(PyObject*, PyObject*) {
    return PyLong_FromLong(Released([] { return Flash().DevId(); }));
}

PyObject* Erase(PyObject*, PyObject*) {
    return PyLong_FromLong(Released([] { return Flash().Erase(); }));
}

PyObject* BlankCheck(PyObject*, PyObject*) {
    return PyLong_FromLong(Released([] { return Flash().BlankCheck(); }));
}

PyObject* ChkPgmFile(PyObject*, PyObject* pArgs) {
    PyObject* pPath = nullptr;
    // The converter accepts str, bytes or path objects and stores a new reference to a bytes
    // object. The text after the colon is the function name used in argument errors.
    if (!PyArg_ParseTuple(pArgs, "O&:qORqspi_ChkPgmFile", PyUnicode_FSConverter, &pPath)) return nullptr;
    const char* pText = nullptr;
    PyObject* pResult = nullptr;
    if (PathArgument(pPath, &pText))
        pResult = PyLong_FromLong(Released([&] { return Flash().ChkPgmFile(pText); }));
    // Released only after the operation, because pText points into this object. A rejected path
    // also gets here, with pResult still null and the error set.
    Py_DECREF(pPath);
    return pResult;
}

PyObject* Program(PyObject*, PyObject* pArgs) {
    PyObject* pPath = nullptr;
    if (!PyArg_ParseTuple(pArgs, "O&:qORqspi_fProgram", PyUnicode_FSConverter, &pPath)) return nullptr;
    const char* pText = nullptr;
    PyObject* pResult = nullptr;
    if (PathArgument(pPath, &pText))
        pResult = PyLong_FromLong(Released([&] { return Flash().Program(pText); }));
    Py_DECREF(pPath);
    return pResult;
}

PyObject* Verify(PyObject*, PyObject* pArgs) {
    PyObject* pPath = nullptr;
    int Verbose = 0;
    // Both arguments are required; a non-zero integer turns on the page-by-page output.
    if (!PyArg_ParseTuple(pArgs, "O&i:qORqspi_fVerify", PyUnicode_FSConverter, &pPath, &Verbose))
        return nullptr;
    const char* pText = nullptr;
    PyObject* pResult = nullptr;
    if (PathArgument(pPath, &pText))
        pResult = PyLong_FromLong(Released([&] { return Flash().Verify(pText, Verbose != 0); }));
    Py_DECREF(pPath);
    return pResult;
}

// Python keeps pointers into this table, so it has static storage. The names are what scripts
// call, and for functions with arguments they are repeated in the parse formats.
PyMethodDef Methods[] = {
    {"qORqspi_fDevOpen", DevOpen, METH_NOARGS, "Open SPI Flash program access"},
    {"qORqspi_fDevClose", DevClose, METH_NOARGS, "Close Quad SPI Flash program access"},
    {"qORqspi_fDevId", DevId, METH_NOARGS, "Get Quad SPI Flash device id"},
    {"qORqspi_ChkPgmFile", ChkPgmFile, METH_VARARGS, "Check for bit file present"},
    {"qORqspi_fErase", Erase, METH_NOARGS, "Erase Quad SPI Flash"},
    {"qORqspi_fProgram", Program, METH_VARARGS, "Program Quad SPI Flash"},
    {"qORqspi_fVerify", Verify, METH_VARARGS, "Verify Quad SPI Flash"},
    {"qORqspi_fBlankchk", BlankCheck, METH_NOARGS, "Blank check Quad SPI Flash"},
    {nullptr, nullptr, 0, nullptr},
};

// The -1 says the module keeps its state in globals, which fits the single flash object behind
// Flash().
PyModuleDef Module = {PyModuleDef_HEAD_INIT,
                      "pyfpgaflash",
                      "FPGA configuration flash access",
                      -1,
                      Methods,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_pyfpgaflash(void) { return PyModule_Create(&Module); }
