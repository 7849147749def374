#pragma once
// The processor's three I2C buses, opened once per program. Every device on a
// bus shares its descriptor; each transfer carries its own address.

enum eBusNames {
    I2C_BUS_0 = 0,
    I2C_BUS_1 = 1,
    I2C_BUS_2 = 2,
    NUM_I2C_BUSSES = 3,
};

// Opens buses 0, 1 and 2 in that order.
void InitI2cBusses();
// Opens "/dev/i2c-<bus>"; a failure is reported and leaves the bus closed.
void InitI2cBus(int BusNumber);
// Descriptor of an open bus; a bad number or a closed bus is a programming
// error and ends the process.
int GetBusFd(int BusNumber);
void CloseI2cBusses();
