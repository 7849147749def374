/*
 * Declares Delta without needing any other header of the fixture.
 */
#pragma once
void Delta();
