// The control of the map's date range: a bar chart of the years that hold
// places with two date fields. Loaded after the first view is drawn.
'use strict';
/* global L, dayOfDate, dayOfText, textOfDay, yearOfDay, lastDay */
/* exported dateRangeControl */

function rangeText(range) {
  return range ? `${textOfDay(range.from)} to ${textOfDay(range.to)}` : 'all dates';
}

// The control: one bar a year that holds places (yearCounts, [year,
// count] by year), its height by the number of groups with a place dated
// in that year; a press on a bar and a drag over others chooses those
// years, the date fields any two days; "All dates" clears the range.
// choose(range or null) is called with each new range.
function dateRangeControl(yearCounts, initial, choose) {
  let range = initial;
  const container = L.DomUtil.create('div', 'date-range leaflet-bar');
  container.setAttribute('role', 'group');
  container.setAttribute('aria-label', 'Date range');
  const chart = L.DomUtil.create('div', 'date-years', container);
  const most = Math.max(1, ...yearCounts.map(([, count]) => count));
  const bars = yearCounts.map(([year, count]) => {
    const bar = L.DomUtil.create('button', 'date-year', chart);
    bar.type = 'button';
    bar.dataset.year = String(year);
    bar.title = `${year}: ${count.toLocaleString('en')} ${count === 1 ? 'group' : 'groups'}`;
    bar.setAttribute('aria-label', bar.title);
    const fill = L.DomUtil.create('span', '', bar);
    fill.style.height = `${Math.max(4, Math.round(100 * count / most))}%`;
    return bar;
  });
  const ends = L.DomUtil.create('div', 'date-ends', container);
  if (yearCounts.length > 0) {
    const [first] = yearCounts[0];
    const [last] = yearCounts[yearCounts.length - 1];
    ends.textContent = first === last ? String(first) : `${first} \u2013 ${last}`;
  }
  const fields = L.DomUtil.create('div', 'date-fields', container);
  const dateField = (name) => {
    const field = L.DomUtil.create('input', '', fields);
    field.type = 'date';
    field.min = '0001-01-01';
    field.max = '9999-12-31';
    field.setAttribute('aria-label', name);
    return field;
  };
  const fromField = dateField('From date');
  const toField = dateField('To date');
  const clear = L.DomUtil.create('button', 'date-clear', fields);
  clear.type = 'button';
  clear.textContent = 'All dates';
  const status = L.DomUtil.create('p', 'date-status', container);
  status.setAttribute('role', 'status');

  function show() {
    fromField.value = range ? textOfDay(range.from) : '';
    toField.value = range ? textOfDay(range.to) : '';
    for (const bar of bars) {
      const year = Number(bar.dataset.year);
      const within = range && yearOfDay(range.from) <= year && year <= yearOfDay(range.to);
      bar.classList.toggle('date-year-chosen', Boolean(within));
      bar.setAttribute('aria-pressed', String(Boolean(within)));
    }
    clear.disabled = !range;
    status.textContent = `Showing ${rangeText(range)}`;
  }

  function set(newRange) {
    range = newRange;
    show();
    choose(range);
  }

  // A press on a bar and a drag over others: the years from the one to the other.
  let anchor = null;
  let over = null;
  const yearAt = (event) => {
    const element = document.elementFromPoint(event.clientX, event.clientY);
    const bar = element && element.closest('.date-year');
    return bar && chart.contains(bar) ? Number(bar.dataset.year) : null;
  };
  const yearsRange = (a, b) => ({ from: dayOfDate(Math.min(a, b), 1, 1), to: dayOfDate(Math.max(a, b), 12, 31) });
  chart.addEventListener('pointerdown', (event) => {
    const year = yearAt(event);
    if (year === null) return;
    event.preventDefault();
    anchor = year;
    over = year;
    for (const bar of bars) bar.classList.toggle('date-year-dragged', Number(bar.dataset.year) === year);
  });
  document.addEventListener('pointermove', (event) => {
    if (anchor === null) return;
    const year = yearAt(event);
    if (year === null || year === over) return;
    over = year;
    for (const bar of bars) {
      const barYear = Number(bar.dataset.year);
      bar.classList.toggle('date-year-dragged', Math.min(anchor, over) <= barYear && barYear <= Math.max(anchor, over));
    }
  });
  document.addEventListener('pointerup', () => {
    if (anchor === null) return;
    const chosen = yearsRange(anchor, over);
    anchor = null;
    over = null;
    for (const bar of bars) bar.classList.remove('date-year-dragged');
    set(chosen);
  });
  // From the keyboard, Enter or Space on a bar chooses its year.
  chart.addEventListener('click', (event) => {
    if (event.detail !== 0) return;
    const bar = event.target.closest('.date-year');
    if (bar) set(yearsRange(Number(bar.dataset.year), Number(bar.dataset.year)));
  });
  const fromFields = () => {
    const from = dayOfText(fromField.value);
    const to = dayOfText(toField.value);
    if (!from && !to) {
      set(null);
      return;
    }
    const chosen = { from: from || 1, to: to || lastDay };
    set(chosen.from <= chosen.to ? chosen : { from: chosen.to, to: chosen.from });
  };
  fromField.addEventListener('change', fromFields);
  toField.addEventListener('change', fromFields);
  clear.addEventListener('click', () => set(null));
  show();

  const Control = L.Control.extend({
    options: { position: 'bottomleft' },
    onAdd() {
      L.DomEvent.disableClickPropagation(container);
      L.DomEvent.disableScrollPropagation(container);
      return container;
    },
  });
  return new Control();
}
