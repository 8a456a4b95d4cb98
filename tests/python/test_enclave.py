"""The Python module against enclave-batch: the same rows, the same pictures, the same errors."""

import csv
import io
import os
import signal
import struct
import subprocess
import threading
import zlib

import numpy
import pandas
import pandas.testing
import pytest

import enclave
from enclave import _enclave

BATCH = os.environ["ENCLAVE_BATCH"]
SMALL = {"area": "200x200", "agents": 300}


def batch_csv(tmp_path, arguments):
    out = tmp_path / "batch.csv"
    subprocess.run([BATCH, *arguments, "--quiet", "--out", str(out)], check=True)
    return out.read_bytes()


# The runs compared: seeds, a sweep with replicates, the variants, recording every few steps.
RUNS = [
    ({"steps": 40, "seed": 1}, ["--steps", "40", "--seed", "1"]),
    ({"steps": 40, "seed": 2}, ["--steps", "40", "--seed", "2"]),
    ({"steps": 15, "seed": 18446744073709551615}, ["--steps", "15", "--seed", "18446744073709551615"]),
    (
        {"steps": 20, "seed": 5, "threshold": [2, 3, 5], "agents": range(200, 601, 200), "runs": 2},
        ["--steps", "20", "--seed", "5", "--threshold", "2,3,5", "--agents", "200..600:200",
         "--runs", "2"],
    ),
    (
        {"steps": 25, "seed": 9, "groups": 3, "group_shares": "1:2:1", "radius": 2,
         "move": "anywhere", "every": 7, "centers": "ten"},
        ["--steps", "25", "--seed", "9", "--groups", "3", "--group-shares", "1:2:1", "--radius",
         "2", "--move", "anywhere", "--every", "7", "--centers", "ten"],
    ),
    (
        {"steps": 10, "seed": 3, "threshold": "3/8:5/8", "area": "300x200", "cell_size": 6},
        ["--steps", "10", "--seed", "3", "--threshold", "3/8:5/8", "--area", "300x200",
         "--cell-size", "6"],
    ),
    (
        {"steps": 20, "seed": 4, "activation": "random", "min_alike": 3, "edges": "bounded",
         "density": 0.625, "area": "200x200", "cell_size": 5, "move": "anywhere"},
        ["--steps", "20", "--seed", "4", "--activation", "random", "--min-alike", "3", "--edges",
         "bounded", "--density", "0.625", "--area", "200x200", "--cell-size", "5", "--move",
         "anywhere"],
    ),
    (
        {"steps": 30, "seed": 6, "threshold": [3, 6], "measures": "all", "block": 4, "every": 10},
        ["--steps", "30", "--seed", "6", "--threshold", "3,6", "--measures", "all", "--block",
         "4", "--every", "10"],
    ),
]


def assert_same_frame(frame, expected):
    """The same columns, dtypes and values to the bit (a zero's sign too), NaN where NaN."""
    pandas.testing.assert_frame_equal(frame, expected, check_exact=True)
    for name in frame.columns:
        if frame[name].dtype == numpy.float64:
            got, want = frame[name].to_numpy(), expected[name].to_numpy()
            assert numpy.array_equal(numpy.isnan(got), numpy.isnan(want)), name
            known = ~numpy.isnan(got)
            assert numpy.array_equal(got[known].view(numpy.int64), want[known].view(numpy.int64)), name


def fields_of(text):
    """The CSV's fields by column, as text."""
    rows = list(csv.reader(io.StringIO(text.decode())))
    return {name: [row[k] for row in rows[1:]] for k, name in enumerate(rows[0])}


@pytest.mark.parametrize("options,arguments", RUNS)
def test_run_gives_the_rows_of_enclave_batch(tmp_path, options, arguments):
    expected = batch_csv(tmp_path, arguments)
    frame = enclave.run(**options)
    # The same columns, types and values as pandas reads the program's file, and the same bytes
    # below.
    assert_same_frame(frame, pandas.read_csv(tmp_path / "batch.csv"))
    assert list(frame.columns) == expected.split(b"\n", 1)[0].decode().split(",")
    assert len(frame) > 1
    assert _enclave.run_csv(arguments) == expected
    # Each number is the one its field's text gives, whatever reads it: a decimal the double
    # nearest the printed decimal, an empty field NaN.
    for name, fields in fields_of(expected).items():
        column = frame[name].tolist()
        if frame[name].dtype == numpy.float64:
            for field, value in zip(fields, column):
                if field == "":
                    assert numpy.isnan(value), name
                else:
                    assert value.hex() == float(field).hex(), (name, field)
        elif frame[name].dtype.kind in "iu":
            assert column == [int(field) for field in fields], name
        else:
            assert column == fields, name


def test_a_measure_is_its_printed_decimal_not_the_unrounded_share():
    # Content shares of 300 agents are thirds of a percent apart, rarely four-decimal numbers.
    settings = {"seed": 3, **SMALL}
    world = enclave.World(**settings)
    frame = enclave.run(steps=6, **settings)
    differ = 0
    for step in range(7):
        share = world.agents["content"].sum() / len(world.agents)
        unrounded = float(share) * 100
        got = frame["content_percent"][step]
        assert got == float(f"{unrounded:.4f}")
        assert abs(got - unrounded) <= 5e-5
        differ += got != unrounded
        world.step()
    assert differ > 0


def test_any_number_of_threads_gives_the_same_rows():
    sweep = {"steps": 30, "seed": 11, "threshold": range(1, 8), "runs": 3, **SMALL}
    one = enclave.run(jobs=1, **sweep)
    assert len(one) == 7 * 3 * 31
    for jobs in (2, 5):
        assert_same_frame(enclave.run(jobs=jobs, **sweep), one)


def test_a_run_without_a_seed_takes_one_from_the_clock_and_writes_it():
    frame = enclave.run(steps=2, **SMALL)
    assert frame["seed"].nunique() == 1
    again = enclave.run(steps=2, seed=int(frame["seed"][0]), **SMALL)
    pandas.testing.assert_frame_equal(frame, again)


def first_line_of_error(arguments):
    done = subprocess.run([BATCH, *arguments], capture_output=True, text=True)
    assert done.returncode != 0
    return done.stderr.splitlines()[0].removeprefix("enclave-batch: ")


# Keywords, and the command line the same mistake is made on.
BAD = [
    ({"agents": "x"}, ["--agents", "x"]),
    ({"agents": 0}, ["--agents", "0"]),
    ({"threshold": 9}, ["--threshold", "9"]),
    ({"area": "10x10"}, ["--area", "10x10"]),
    ({"groups": 2, "group_shares": "1:2:3"}, ["--groups", "2", "--group-shares", "1:2:3"]),
    ({"seed": -1}, ["--seed", "-1"]),
    ({"steps": [1, 2]}, ["--steps", "1,2"]),
    ({"bogus": 1}, ["--bogus", "1"]),
]


@pytest.mark.parametrize("options,arguments", BAD)
def test_a_bad_option_raises_the_command_lines_message(options, arguments):
    message = first_line_of_error(arguments)
    with pytest.raises(ValueError) as raised:
        enclave.run(**options)
    assert str(raised.value) == message


@pytest.mark.parametrize("keyword", ["out", "png", "shard", "summary"])
def test_run_refuses_the_options_of_files_and_shards(keyword):
    with pytest.raises(ValueError, match="run does not take it"):
        enclave.run(**{keyword: "x"})


def test_a_world_refuses_a_sweep_and_bad_settings():
    with pytest.raises(ValueError, match="one value per setting"):
        enclave.World(agents=[100, 200])
    with pytest.raises(ValueError) as raised:
        enclave.World(radius=4)
    assert str(raised.value) == first_line_of_error(["--radius", "4"])
    with pytest.raises(ValueError, match="World does not take it"):
        enclave.World(steps=3)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG as height x width x 3 bytes."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, header = 8, b"", None
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                near = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + near) & 255
        rows.append(bytes(line))
        previous = line
    pixels = numpy.frombuffer(b"".join(rows), dtype=numpy.uint8).reshape(height, width, channels)
    return pixels[:, :, :3]


@pytest.mark.parametrize(
    "settings",
    [
        {"seed": 4, "area": "160x120", "agents": 120},
        {"seed": 8, "area": "150x150", "cell_size": 3, "agents": 1500, "groups": 4},
        {"seed": 6, "centers": "one", "cell_size": 20, "area": "300x300", "agents": 100},
    ],
)
def test_a_worlds_picture_is_the_png_enclave_batch_saves(tmp_path, settings):
    steps = 12
    world = enclave.World(**settings)
    world.step(steps)
    arguments = ["--steps", str(steps)]
    for keyword, value in settings.items():
        arguments += ["--" + keyword.replace("_", "-"), str(value)]
    png = tmp_path / "world.png"
    batch_csv(tmp_path, arguments + ["--png", str(png)])
    picture = world.picture()
    assert picture.dtype == numpy.uint8
    assert numpy.array_equal(picture, read_png(png))
    # Not a blank picture: the agents' colours are there.
    assert len(numpy.unique(picture.reshape(-1, 3), axis=0)) > 3


def test_cells_agents_and_measures_agree():
    world = enclave.World(seed=21, groups=3, **SMALL)
    for _ in range(3):
        world.step(7)
        cells, agents, measures = world.cells, world.agents, world.measures()
        assert cells.shape == (20, 20) and cells.dtype == numpy.int32
        assert agents.dtype.names == ("column", "row", "group", "content")
        assert len(agents) == measures["agent_count"] == 300
        # Every agent stands on an occupied cell, and every occupied cell holds one of its agents.
        assert (cells[agents["row"], agents["column"]] >= 0).all()
        places = set(zip(agents["row"].tolist(), agents["column"].tolist()))
        occupied = set(zip(*numpy.nonzero(cells >= 0)))
        assert places == {(int(r), int(c)) for r, c in occupied}
        assert measures["occupied_cells"] == len(places)
        for row, column in places:
            here = agents[(agents["row"] == row) & (agents["column"] == column)]
            assert cells[row, column] in here["group"]
        assert measures["content_percent"] == pytest.approx(
            100 * agents["content"].mean(), abs=5e-5)
        for group in range(3):
            mine = agents[agents["group"] == group]
            assert measures[f"content_percent_g{group}"] == pytest.approx(
                100 * mine["content"].mean(), abs=5e-5)
        assert measures["content_percent_g4"] is None


def test_a_worlds_measures_are_the_rows_of_its_run():
    settings = {"seed": 31, "radius": 2, **SMALL}
    frame = enclave.run(steps=9, **settings)
    world = enclave.World(**settings)
    measure_names = list(world.measures())
    assert "same_group_percent" in measure_names and "step" not in measure_names
    for step in range(10):
        expected = frame[frame["step"] == step][measure_names].iloc[0]
        got = pandas.Series(world.measures(), dtype=float)
        pandas.testing.assert_series_equal(got, expected.astype(float), check_names=False)
        world.step()
    assert world.step_count == 10


def test_a_copy_steps_on_as_the_original_and_apart_from_it():
    world = enclave.World(seed=44, **SMALL)
    world.step(5)
    twin = world.copy()
    assert twin.step_count == 5
    twin.step(10)
    assert world.step_count == 5
    world.step(10)
    assert numpy.array_equal(world.cells, twin.cells)
    assert numpy.array_equal(world.agents, twin.agents)
    assert numpy.array_equal(world.picture(), twin.picture())
    assert world.measures() == twin.measures()


def test_runs_on_two_threads_keep_their_own_measures():
    # One thread's long sweep with every index, another's runs with none or one meanwhile: each
    # keeps its own columns and rows.
    long = {"steps": 60, "seed": 7, "threshold": range(1, 8), "measures": "all", "jobs": 1, **SMALL}
    short = [{"steps": 5, "seed": 2, **SMALL},
             {"steps": 5, "seed": 2, "measures": "morans_i", "jobs": 2, **SMALL}]
    expected_long = enclave.run(**long)
    expected_short = [enclave.run(**options) for options in short]
    assert "cluster_coefficient" in expected_long and "morans_i" in expected_short[1]
    assert "morans_i" not in expected_short[0]
    got, done = {}, threading.Event()

    def long_run():
        try:
            got["long"] = enclave.run(**long)
        except Exception as error:  # noqa: BLE001 - raised again on the test's thread
            got["error"] = error
        finally:
            done.set()

    thread = threading.Thread(target=long_run)
    thread.start()
    overlapped = 0  # rounds that began and ended while the long sweep ran
    while not done.is_set():
        for options, expected in zip(short, expected_short):
            assert_same_frame(enclave.run(**options), expected)
        overlapped += not done.is_set()
    thread.join()
    if "error" in got:
        raise got["error"]
    assert_same_frame(got["long"], expected_long)
    assert overlapped > 0


def interrupt_soon():
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


@pytest.mark.parametrize("jobs", [1, 2])
def test_ctrl_c_stops_a_run_and_the_module_works_on(jobs):
    timer = interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        enclave.run(steps=1_000_000_000, runs=4, jobs=jobs, seed=1)
    timer.join()
    pandas.testing.assert_frame_equal(
        enclave.run(steps=5, seed=2, **SMALL), enclave.run(steps=5, seed=2, jobs=1, **SMALL))


def test_ctrl_c_stops_a_worlds_steps_between_two_and_keeps_it():
    world = enclave.World(seed=12)
    timer = interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        world.step(1_000_000_000)
    timer.join()
    done = world.step_count
    assert 0 < done < 1_000_000_000
    # Whole steps only: the world goes on as a fresh one stepped as far.
    fresh = enclave.World(seed=12)
    fresh.step(done)
    world.step(3)
    fresh.step(3)
    assert world.measures() == fresh.measures()
    assert numpy.array_equal(world.picture(), fresh.picture())


def test_keywords_come_from_the_option_table():
    assert set(enclave.run_options()) >= {
        "agents", "cell_size", "centers", "threshold", "area", "groups", "group_shares",
        "radius", "move", "activation", "min_alike", "edges", "neighborhood", "density",
        "upper_threshold", "steps", "seed", "runs", "every", "jobs", "measures", "block"}
    assert set(enclave.world_options()) == set(enclave.run_options()) - {
        "steps", "runs", "every", "jobs", "measures", "block"}
