// The one place that pulls ECharts in: only the pieces our charts draw, rendered as SVG. Screens reach
// it through Chart.tsx, so the library lands in the lazy chunks of screens that draw charts and
// nowhere else.
import * as echarts from 'echarts/core';
import { BarChart, LineChart } from 'echarts/charts';
import { GridComponent, TooltipComponent } from 'echarts/components';
import { SVGRenderer } from 'echarts/renderers';

echarts.use([LineChart, BarChart, GridComponent, TooltipComponent, SVGRenderer]);

export { echarts };
