// The HDF5 writer module: the one part of the program linked with the HDF5
// library. Built as cgpotts-series.so and opened by write_series_file only
// when a run writes a series file (see series_module.h).
#include "summary/series_module.h"

#include <hdf5.h>

#include <cstdio>
#include <string>

namespace {

// An HDF5 handle closed at the end of its scope.
class Handle {
 public:
  Handle(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  hid_t get() const { return id_; }
  bool ok() const { return id_ >= 0; }

 private:
  hid_t id_;
  herr_t (*close_)(hid_t);
};

bool attribute(hid_t at, const char* name, hid_t type, const void* value) {
  Handle space(H5Screate(H5S_SCALAR), H5Sclose);
  if (!space.ok()) return false;
  Handle a(H5Acreate2(at, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
  return a.ok() && H5Awrite(a.get(), type, value) >= 0;
}

bool int_attribute(hid_t at, const char* name, long long v) { return attribute(at, name, H5T_NATIVE_LLONG, &v); }
bool double_attribute(hid_t at, const char* name, double v) { return attribute(at, name, H5T_NATIVE_DOUBLE, &v); }

bool text_attribute(hid_t at, const char* name, const std::string& text) {
  Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
  if (!type.ok() || H5Tset_size(type.get(), text.size() + 1) < 0 || H5Tset_strpad(type.get(), H5T_STR_NULLTERM) < 0)
    return false;
  return attribute(at, name, type.get(), text.c_str());
}

// Objects without modification times: the same run gives the same bytes.
hid_t untimed(hid_t property_class) {
  const hid_t p = H5Pcreate(property_class);
  if (p >= 0 && H5Pset_obj_track_times(p, 0) < 0) {
    H5Pclose(p);
    return -1;
  }
  return p;
}

hid_t make_group(hid_t file, const char* name) {
  Handle gcpl(untimed(H5P_GROUP_CREATE), H5Pclose);
  if (!gcpl.ok()) return -1;
  return H5Gcreate2(file, name, H5P_DEFAULT, gcpl.get(), H5P_DEFAULT);
}

bool dataset(hid_t group, const char* name, const double* values, long long count, int row) {
  const hsize_t dims[1] = {static_cast<hsize_t>(count)};
  Handle space(H5Screate_simple(1, dims, nullptr), H5Sclose);
  Handle dcpl(untimed(H5P_DATASET_CREATE), H5Pclose);
  if (!space.ok() || !dcpl.ok()) return false;
  Handle d(H5Dcreate2(group, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, dcpl.get(), H5P_DEFAULT), H5Dclose);
  if (!d.ok()) return false;
  if (count > 0 && H5Dwrite(d.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) < 0) return false;
  return int_attribute(d.get(), "row", row);
}

bool write_contents(hid_t file, const CgpottsSeriesInput& in, std::string* why) {
  const hid_t root = file;
  bool ok = text_attribute(root, "format", in.format) && int_attribute(root, "version", in.version) &&
            int_attribute(root, "L", in.l) && double_attribute(root, "q", in.q) &&
            int_attribute(root, "Ntoss", in.ntoss) && int_attribute(root, "Nsamp", in.nsamp) &&
            int_attribute(root, "nw", in.nw) && int_attribute(root, "Seed", in.seed) &&
            int_attribute(root, "NBlck", in.nblck) && int_attribute(root, "V", in.v) &&
            double_attribute(root, "pb", in.pb) && double_attribute(root, "fpb", in.fpb) &&
            int_attribute(root, "samples", in.samples) && text_attribute(root, "tau_convention", in.tau_convention);
  if (!ok) {
    *why = "cannot write its attributes";
    return false;
  }
  {
    Handle g(make_group(file, "series"), H5Gclose);
    ok = g.ok();
    for (int c = 0; c < kSeriesModuleColumns && ok; ++c)
      ok = dataset(g.get(), in.series_names[c], in.series[c], in.samples, in.series_rows[c]);
  }
  if (ok) {
    Handle g(make_group(file, "block_means"), H5Gclose);
    ok = g.ok();
    for (int r = 0; r < kSeriesModuleBlockRows && ok; ++r)
      ok = dataset(g.get(), in.block_names[r], in.block_means[r], in.blocks, in.block_rows[r]);
  }
  if (!ok) *why = "cannot write its datasets";
  return ok;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int cgpotts_series_write(const CgpottsSeriesInput* in, char* why,
                                                                           std::size_t why_size) {
  std::string reason;
  bool ok = false;
  if (in == nullptr || in->abi != kSeriesModuleAbi) {
    reason = "the HDF5 writer module is of another version than the program";
  } else {
    // The library's own report of a failure would not be one line.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    const hid_t file = H5Fcreate(in->path, H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (file < 0) {
      reason = std::string("the HDF5 library cannot create '") + in->path + "'";
    } else {
      ok = write_contents(file, *in, &reason);
      if (H5Fclose(file) < 0 && ok) {
        reason = std::string("cannot close '") + in->path + "' (the disk may be full)";
        ok = false;
      }
    }
  }
  if (!ok && why != nullptr && why_size > 0) std::snprintf(why, why_size, "%s", reason.c_str());
  return ok ? 0 : 1;
}

extern "C" __attribute__((visibility("default"))) int cgpotts_series_read(const char* path, const char* name,
                                                                          double* values, long long capacity,
                                                                          long long* count, char* why,
                                                                          std::size_t why_size) {
  std::string reason;
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  Handle file(H5Fopen(path, H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!file.ok()) {
    reason = "cannot be opened as an HDF5 file";
  } else {
    Handle d(H5Dopen2(file.get(), name, H5P_DEFAULT), H5Dclose);
    Handle space(d.ok() ? H5Dget_space(d.get()) : -1, H5Sclose);
    hsize_t dims[1] = {0};
    if (!d.ok() || !space.ok()) {
      reason = std::string("no dataset ") + name;
    } else if (H5Sget_simple_extent_ndims(space.get()) != 1 ||
               H5Sget_simple_extent_dims(space.get(), dims, nullptr) != 1) {
      reason = std::string(name) + " is not a list of numbers";
    } else {
      *count = static_cast<long long>(dims[0]);
      if (values != nullptr && *count > capacity) {
        reason = std::string(name) + " is longer than asked";
      } else if (values != nullptr && *count > 0 &&
                 H5Dread(d.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) < 0) {
        reason = std::string("cannot read ") + name;
      }
    }
  }
  if (!reason.empty() && why != nullptr && why_size > 0) std::snprintf(why, why_size, "%s", reason.c_str());
  return reason.empty() ? 0 : 1;
}
