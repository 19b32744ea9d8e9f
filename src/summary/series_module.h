// The interface of the HDF5 module (cgpotts-series.so), which writes series
// files and reads them back for collect: the HDF5
// library and what it loads (its network and TLS libraries among them) are
// opened only by a run that writes a series file, so a plain run loads no
// more than it needs. Plain C types, so that the program and the module
// agree on the layout whatever else changes in either.
#pragma once

#include <cstddef>

extern "C" {

// Raised whenever the struct below changes: a module of another layout is
// refused by name rather than misread.
inline constexpr int kSeriesModuleAbi = 1;
inline constexpr int kSeriesModuleColumns = 5;     // the recorded observables
inline constexpr int kSeriesModuleBlockRows = 12;  // the observables with block means

struct CgpottsSeriesInput {
  int abi;             // kSeriesModuleAbi
  const char* path;    // the file to create (an empty temporary file)
  const char* format;  // root attributes, in this order in the file
  long long version;
  long long l;
  double q;
  long long ntoss, nsamp, nw, seed, nblck, v;
  double pb, fpb;
  long long samples;  // the values of each series
  const char* tau_convention;
  const char* series_names[kSeriesModuleColumns];
  int series_rows[kSeriesModuleColumns];
  const double* series[kSeriesModuleColumns];  // `samples` values each
  long long blocks;                            // the values of each block-means dataset
  const char* block_names[kSeriesModuleBlockRows];
  int block_rows[kSeriesModuleBlockRows];
  const double* block_means[kSeriesModuleBlockRows];  // `blocks` values each
};

// Writes the file; 0 on success, else non-zero with one line saying what
// failed in why[0..why_size).
using CgpottsSeriesWrite = int (*)(const CgpottsSeriesInput* in, char* why, std::size_t why_size);
inline constexpr const char* kSeriesModuleSymbol = "cgpotts_series_write";

// Reads a one-dimensional dataset of 64-bit floats ("/series/energy", say)
// of an HDF5 file: its length in *count, and with values not null up to
// capacity of its values into them. 0 on success, else non-zero with one
// line in why[0..why_size).
using CgpottsSeriesRead = int (*)(const char* path, const char* dataset, double* values, long long capacity,
                                  long long* count, char* why, std::size_t why_size);
inline constexpr const char* kSeriesReadSymbol = "cgpotts_series_read";
}
